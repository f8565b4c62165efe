/*
 * Runs the sync, raw, clear, check and execute commands of the link against a scripted port and
 * compares the bytes written, the text printed and how the run ends. Small builders turn command
 * arguments into callables taking a QORSerial, and tables of LinkCase values pair such a callable
 * with the replies the port gives and the results expected. One parameterized test runs the
 * tables; a separate test covers the wait before syncing, where the order of sleep and writes
 * matters. The tables show the common sequence: 55 and AA go out first, and CC must come back
 * before the command byte follows.
 */
#include "link/device_commands.h"

#include <gtest/gtest.h>

#include "run/address.h"
#include "support/fake_env.h"
#include "support/link_exchange.h"

namespace qor {
namespace {

using testing::LinkCase;

// Silence is reported without ending the run: the cases expecting this text give no exit status,
// whereas a wrong acknowledgement byte ends the run with 1.
const std::string NO_ACK =
    "Error reading from serial port /dev/fake0, no acknowledgement byte arrived within the read "
    "timeout\n";
// Shared by three refusals of a flash check: no address, length 0 and a negative length. Zero
// therefore counts as "not given".
const std::string ADDRESS_AND_LENGTH =
    "Error: you must provide the address and the length with which to read from\n";
const std::string NO_EXECUTE_ADDRESS =
    "Error: you must provide the address where the code will be executed from in memory or -k "
    "for flash\n";

// The result is unwrapped without a check, so the text passed in must be an address that converts.
WireAddress wire(std::string_view text) { return convert_address(text).value(); }

// Captures by value, as the other builders do: the callable is kept in a table and runs long after
// the builder's arguments are gone. The fake environment takes the wait, so a case with 4 seconds
// does not spend them.
auto sync(long seconds) {
  return [seconds](QORSerial& link) {
    testing::FakeEnv env;
    sync_device(link, seconds, env);
  };
}
// No value means that no hex string was given, which ends the run; an empty token inside a string
// is still an exchange.
auto raw(std::optional<std::string> hex) {
  return [hex](QORSerial& link) { send_raw(link, hex); };
}
auto clear() {
  return [](QORSerial& link) { clear_flash(link); };
}
auto check(std::optional<std::string> address, long length) {
  return [address, length](QORSerial& link) {
    check_flash(link, address ? std::optional(wire(*address)) : std::nullopt, length);
  };
}
// Both forms of the address are handed over: the typed text is what gets printed, the converted
// one supplies the bytes sent.
auto execute(bool flash, std::optional<std::string> address) {
  return [flash, address](QORSerial& link) {
    execute_code(link, flash, address, address ? std::optional(wire(*address)) : std::nullopt);
  };
}

// Adds nothing to the parameter base; it only gives the tables below one suite to instantiate.
class DeviceCommand : public ::testing::TestWithParam<LinkCase> {};

TEST_P(DeviceCommand, WritesAndPrints) { EXPECT_LINK_CASE(GetParam()); }

// Success needs a reply of exactly one 00 byte; "00 00" leaves the output at "Syncing...". The
// last argument names each case after its name field, which must be unique within the table and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Sync, DeviceCommand,
    ::testing::Values(LinkCase{"Synced",
                               {"CC", "00"},
                               sync(4),
                               {"55", "AA", "00"},
                               "Press the RESET Button\nSyncing...\nSynced Successfully\n"},
                      LinkCase{"OtherReplyPrintsNothingMore",
                               {"CC", "00 00"},
                               sync(4),
                               {"55", "AA", "00"},
                               "Press the RESET Button\nSyncing...\n"},
                      LinkCase{"SilentBoard",
                               {},
                               sync(4),
                               {"55", "AA"},
                               "Press the RESET Button\nSyncing...\n" + NO_ACK}),
    [](const auto& test) { return test.param.name; });

// An empty reply closes an exchange. For "55 aa 04", the first token takes "CC" and "", the second
// "01 02" and "", and the third just "", giving the lines "CC", "01 02" and an empty one. A bad
// token writes nothing but still reads its reply, hence the empty line after its error. The last
// two numbers of a case are exit status and verbosity: 1 adds the reason for a bad token, 2 echoes
// each token followed by two spaces.
INSTANTIATE_TEST_SUITE_P(
    Raw, DeviceCommand,
    ::testing::Values(LinkCase{"NoHexStringEndsRun",
                               {"01"},
                               raw(std::nullopt),
                               {},
                               "Error: you must provide the hex string e.g 55 aa 00 20 ....\n",
                               1},
                      LinkCase{"EachTokenItsOwnExchange",
                               {"CC", "", "01 02", "", ""},
                               raw("55 aa 04"),
                               {"55", "AA", "04"},
                               "CC\n01 02\n\n"},
                      // Two spaces hold an empty token: its exchange writes nothing.
                      LinkCase{"DoubleSpaceMakesEmptyExchange",
                               {"CC", "", "", "7E"},
                               raw("55  aa"),
                               {"55", "AA"},
                               "CC\n\n7E\n"},
                      LinkCase{"SeveralBytesInOneWrite", {"CC"}, raw("55aa04"), {"55AA04"}, "CC\n"},
                      LinkCase{"BadTokenIsReportedAndRunGoesOn",
                               {"", "CC"},
                               raw("5 aa"),
                               {"AA"},
                               "Error writing to serial port /dev/fake0\n\nCC\n"},
                      LinkCase{"BadTokensReasonWithVerbose",
                               {"", "CC"},
                               raw("zz aa"),
                               {"AA"},
                               "Error writing to serial port /dev/fake0\n'zz' is not a hex "
                               "byte\n\nCC\n",
                               0,
                               1},
                      LinkCase{
                          "EchoSharesLineWithReply", {"CC"}, raw("aa"), {"AA"}, "aa  CC\n", 0, 2},
                      LinkCase{"EchoOfEmptyToken", {}, raw(" aa"), {"AA"}, "  \naa  \n", 0, 2}),
    [](const auto& test) { return test.param.name; });

// Only the single bytes 00 and FF are translated into a result; other replies are printed as they
// came, even an empty one. With a wrong acknowledgement, 09 is never written.
INSTANTIATE_TEST_SUITE_P(
    Clear, DeviceCommand,
    ::testing::Values(
        LinkCase{"Cleared",
                 {"CC", "00"},
                 clear(),
                 {"55", "AA", "09"},
                 "Clearing flash...\nCleared Successfully\n"},
        LinkCase{"FailedGoesOn",
                 {"CC", "FF"},
                 clear(),
                 {"55", "AA", "09"},
                 "Clearing flash...\nClear Failed\n"},
        LinkCase{"OtherReplyPrinted",
                 {"CC", "00 00"},
                 clear(),
                 {"55", "AA", "09"},
                 "Clearing flash...\n00 00\n"},
        LinkCase{"EmptyReplyPrintsEmptyLine",
                 {"CC"},
                 clear(),
                 {"55", "AA", "09"},
                 "Clearing flash...\n\n"},
        LinkCase{"WrongAcknowledgementEndsRun",
                 {"00"},
                 clear(),
                 {"55", "AA"},
                 "Clearing flash...\nError initializing write response. Expected 0xcc but got "
                 "0x0\n",
                 1}),
    [](const auto& test) { return test.param.name; });

// Addresses go out low, middle, high, but lengths middle, low, high: 0x123456 becomes 34 56 12, a
// value whose bytes all differ and so pins the order. The refused cases have CC waiting yet expect
// no writes, so arguments are checked before the port is used. 0x1000000 is one more than three
// bytes can hold.
INSTANTIATE_TEST_SUITE_P(
    Check, DeviceCommand,
    ::testing::Values(
        // 300 is 0x00012C: middle byte first, then low, then high.
        LinkCase{"LengthMiddleLowHigh",
                 {"CC", "00"},
                 check("001000", 300),
                 {"55", "AA", "0A", "00", "10", "00", "01", "2C", "00"},
                 "Checking flash...\nOK\n"},
        LinkCase{"LargestLength",
                 {"CC", "00"},
                 check("7E2000", 0xFFFFFF),
                 {"55", "AA", "0A", "00", "20", "7E", "FF", "FF", "FF"},
                 "Checking flash...\nOK\n"},
        LinkCase{"FailedGoesOn",
                 {"CC", "FF"},
                 check("011234", 0x123456),
                 {"55", "AA", "0A", "34", "12", "01", "34", "56", "12"},
                 "Checking flash...\nFailed\n"},
        LinkCase{"LongerReplyFails",
                 {"CC", "00 00"},
                 check("011234", 1),
                 {"55", "AA", "0A", "34", "12", "01", "00", "01", "00"},
                 "Checking flash...\nFailed\n"},
        LinkCase{"EchoContinuesIntoResult",
                 {"CC", "00"},
                 check("001000", 300),
                 {"55", "AA", "0A", "00", "10", "00", "01", "2C", "00"},
                 "Checking flash...\n55  AA  0A  00  10  00  01  2c  00  OK\n",
                 0,
                 2},
        LinkCase{"NoAddressEndsRun", {"CC"}, check(std::nullopt, 300), {}, ADDRESS_AND_LENGTH, 1},
        LinkCase{"NoLengthEndsRun", {"CC"}, check("001000", 0), {}, ADDRESS_AND_LENGTH, 1},
        LinkCase{"NegativeLengthEndsRun", {"CC"}, check("001000", -5), {}, ADDRESS_AND_LENGTH, 1},
        LinkCase{"LengthBeyondFieldEndsRun",
                 {"CC"},
                 check("001000", 0x1000000),
                 {},
                 "Error: Invalid length. A flash check covers at most 16777215 (0xFFFFFF) bytes\n",
                 1}),
    [](const auto& test) { return test.param.name; });

// Memory uses command 06 plus the address, low byte first; flash uses 0B alone, whatever address
// is given. "7e20ab" is printed as typed although its bytes are AB 20 7E. On a silent board 06 is
// held back while the three address bytes are still expected.
INSTANTIATE_TEST_SUITE_P(
    Execute, DeviceCommand,
    ::testing::Values(
        LinkCase{"Memory",
                 {"CC"},
                 execute(false, "011234"),
                 {"55", "AA", "06", "34", "12", "01"},
                 "Executing program at address 011234 in memory\n"},
        LinkCase{"AddressKeepsTypedCase",
                 {"CC"},
                 execute(false, "7e20ab"),
                 {"55", "AA", "06", "AB", "20", "7E"},
                 "Executing program at address 7e20ab in memory\n"},
        LinkCase{"FlashIgnoresAddress",
                 {"CC"},
                 execute(true, "011234"),
                 {"55", "AA", "0B"},
                 "Executing program at address 0x00 in flash\n"},
        LinkCase{"FlashWithoutAddress",
                 {"CC"},
                 execute(true, std::nullopt),
                 {"55", "AA", "0B"},
                 "Executing program at address 0x00 in flash\n"},
        LinkCase{
            "NoAddressEndsRun", {"CC"}, execute(false, std::nullopt), {}, NO_EXECUTE_ADDRESS, 1},
        LinkCase{"SilentBoardStillSendsAddress",
                 {},
                 execute(false, "011234"),
                 {"55", "AA", "34", "12", "01"},
                 "Executing program at address 011234 in memory\n" + NO_ACK}),
    [](const auto& test) { return test.param.name; });

// The port writes into the environment's event list, so sleeps and writes land in one sequence and
// their order can be compared. No reply is scripted, so each sync stops after 55 AA.
TEST(SyncDevice, WaitsTheGivenSecondsBeforeSyncing) {
  testing::FakePort port;
  std::ostringstream text;
  Output out(text);
  // The link gets the system environment, not the fake one, so the event list holds only the wait
  // made by sync_device itself.
  QORSerial link(port, 0, out, system_env());
  testing::FakeEnv env;
  port.events = &env.events;
  sync_device(link, 4, env);
  sync_device(link, -2, env);  // nothing to wait for
  EXPECT_EQ(env.events, (std::vector<std::string>{"sleep 4000ms", "write 55", "write AA",
                                                  "write 55", "write AA"}));
  // Only the start is compared, because the missing acknowledgement and the second sync print more
  // after it.
  EXPECT_TRUE(text.str().starts_with("Press the RESET Button\nSyncing...\n")) << text.str();
}

}  // namespace
}  // namespace qor
