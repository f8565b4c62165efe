/*
 * Checks how line settings become COM-PORT-OPTION requests and how the server's answers are read
 * back. The requests built by line_requests and control_request are fed to reply_value, which
 * picks out the matching answer, and to describe_value, which words it for a reader. Modem state
 * notifications are decoded separately, without a request.
 */
#include "net/com_port_option.h"

#include <gtest/gtest.h>

#include <array>

#include "support/spaced_hex.h"

namespace qor {
namespace {

using qor::testing::hex;

TEST(ComPortOption, TheLineGoesOutAsTheBootloaderWantsIt) {
  LineSettings settings;
  // The rate travels as four bytes, high byte first: 115200 is 0x0001C200, hence 00 01 C2 00.
  settings.baudrate = 115200;
  settings.rtscts = true;
  const std::vector<ComPortRequest> expected = {
      {1, hex("00 01 C2 00"), "baud rate"}, {2, hex("08"), "data bits"},
      {3, hex("01"), "parity"},            {4, hex("01"), "stop bits"},
      {5, hex("03"), "flow control"},      {12, hex("03"), "buffer purge"},
  };
  // Comparing the whole list fixes the order and the number of requests, which the index lookups
  // below depend on.
  EXPECT_EQ(line_requests(settings), expected);

  LineSettings other{.baudrate = 1200, .bytesize = 7, .parity = 'E', .stopbits = 2,
                     .xonxoff = true};
  const auto requests = line_requests(other);
  EXPECT_EQ(requests[0].value, hex("00 00 04 B0"));
  EXPECT_EQ(requests[2].value, hex("03"));
  EXPECT_EQ(requests[3].value, hex("02"));
  EXPECT_EQ(requests[4].value, hex("02"));

  // Odd is 2 (mark, 4, is another thing), none 1, even 3.
  EXPECT_EQ(line_requests(LineSettings{.parity = 'O'})[2].value, hex("02"));
}

TEST(ComPortOption, RepliesAreTheCodePlusAHundredAndReadAsNumbers) {
  const ComPortRequest baud = line_requests(LineSettings{.baudrate = 115200})[0];
  // 0x65 is 101, the baud rate code 1 plus 100. 0x66 answers code 2, so it gives no value here.
  EXPECT_EQ(reply_value(baud, hex("65 00 01 C2 00")), hex("00 01 C2 00"));
  EXPECT_EQ(reply_value(baud, hex("66 08")), std::nullopt);
  EXPECT_EQ(reply_value(baud, {}), std::nullopt);

  struct Case {
    ComPortRequest request;
    const char* value;
    const char* shown;
  };
  // The text describes the value passed in, not the one asked for: a DTR-on request with 09 reads
  // "off". Unnamed values and rates of the wrong length fall back to hex.
  const Case cases[] = {
      {baud, "00 00 25 80", "9600"},
      {{3, {}, "parity"}, "03", "even"},
      {{3, {}, "parity"}, "09", "0x09"},
      {{4, {}, "stop bits"}, "03", "1.5"},
      {{5, {}, "flow control"}, "03", "RTS/CTS"},
      {control_request(com_port::CONTROL_DTR_ON), "09", "off"},
      {baud, "", "nothing"},
      {baud, "01 02", "0x0102"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe_value(c.request, hex(c.value)), c.shown) << c.value;
  EXPECT_EQ(control_request(com_port::CONTROL_DTR_OFF).setting, "DTR");
  EXPECT_EQ(control_request(com_port::CONTROL_BREAK_ON).setting, "BREAK");
}

TEST(ComPortOption, ModemStateNamesEachInputLine) {
  // B0 is 80 + 20 + 10: CD, DSR and CTS on, RI (40) off.
  const auto lines = modem_state(hex("6B B0"));
  ASSERT_TRUE(lines);
  EXPECT_TRUE(lines->cts);
  EXPECT_TRUE(lines->dsr);
  EXPECT_FALSE(lines->ri);
  EXPECT_TRUE(lines->cd);
  // One line at a time: each bit is its own line.
  struct Case {
    const char* state;
    bool cts, dsr, ri, cd;
  };
  for (const Case& c : {Case{"6B 10", true, false, false, false}, Case{"6B 20", false, true, false, false},
                        Case{"6B 40", false, false, true, false}, Case{"6B 80", false, false, false, true},
                        Case{"6B 0F", false, false, false, false}}) {
    const auto one = modem_state(hex(c.state));
    ASSERT_TRUE(one) << c.state;
    EXPECT_EQ((std::array{one->cts, one->dsr, one->ri, one->cd}),
              (std::array{c.cts, c.dsr, c.ri, c.cd}))
        << c.state;
  }
  // A notification without its state byte, or with another code, gives no result rather than all
  // lines off.
  EXPECT_FALSE(modem_state(hex("6B")));
  EXPECT_FALSE(modem_state(hex("6A B0")));
}

}  // namespace
}  // namespace qor
