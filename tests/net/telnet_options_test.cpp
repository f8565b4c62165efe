#include "net/telnet_options.h"

#include <gtest/gtest.h>

#include <string>

#include "support/spaced_hex.h"

namespace qor {
namespace {

using qor::testing::hex;

using Kind = TelnetCommand::Kind;

TEST(TelnetOptions, OpensByAskingForBinarySuppressGoAheadAndTheComPortOption) {
  TelnetOptions options;
  EXPECT_EQ(options.opening(), hex("FF FB 00 FF FD 00 FF FB 03 FF FD 03 FF FB 2C"));
}

TEST(TelnetOptions, AnswersEachNegotiationOnceAndRefusesWhatItDoesNotSpeak) {
  struct Step {
    Kind kind;
    std::uint8_t option;
    const char* answer;
  };
  // One server's negotiation, after the client's opening, in order.
  const Step steps[] = {
      {Kind::do_, 0, ""},         // agrees to the client's WILL BINARY
      {Kind::will, 0, ""},        // agrees to the client's DO BINARY
      {Kind::do_, 0, ""},         // said again: already on, no answer
      {Kind::do_, 44, ""},        // the COM-PORT-OPTION agreed
      {Kind::will, 1, "FF FE 01"},  // ECHO offered: refused
      {Kind::will, 1, "FF FE 01"},  // and refused again, never taken
      {Kind::do_, 24, "FF FC 18"},  // TERMINAL-TYPE asked for: refused
      {Kind::wont, 3, ""},          // refuses the client's DO SGA: an answer, none due
      {Kind::dont, 3, ""},          // refuses the client's WILL SGA: an answer, none due
      {Kind::will, 3, "FF FD 03"},  // offers SGA later: taken
      {Kind::dont, 0, "FF FC 00"},  // turns BINARY off: acknowledged
      {Kind::dont, 0, ""},          // again: already off
  };
  TelnetOptions options;
  options.opening();
  for (const Step& step : steps) {
    EXPECT_EQ(options.answer({step.kind, step.option, {}}), hex(step.answer))
        << static_cast<int>(step.kind) << " " << int{step.option};
  }
  EXPECT_TRUE(options.local_enabled(telnet::COM_PORT_OPTION));
  EXPECT_FALSE(options.local_enabled(telnet::BINARY));
  EXPECT_TRUE(options.remote_enabled(telnet::BINARY));
  EXPECT_TRUE(options.remote_enabled(telnet::SUPPRESS_GO_AHEAD));
  EXPECT_FALSE(options.remote_enabled(1));
}

TEST(TelnetOptions, AServerThatAsksFirstIsAnsweredAndNotAskedAgain) {
  TelnetOptions options;
  EXPECT_EQ(options.answer({Kind::do_, telnet::BINARY, {}}), hex("FF FB 00"));
  EXPECT_EQ(options.answer({Kind::will, telnet::BINARY, {}}), hex("FF FD 00"));
  EXPECT_EQ(options.answer({Kind::do_, telnet::BINARY, {}}), hex(""));
  EXPECT_EQ(options.answer({Kind::subnegotiation, telnet::COM_PORT_OPTION, {0x65}}), hex(""));
}

}  // namespace
}  // namespace qor
