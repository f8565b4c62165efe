// The rfc2217:// port against a scripted server on loopback, for what a real
// port server on a pseudo-terminal cannot show: the exact negotiation, the
// control lines and BREAK on the wire, 0xFF both ways and split across
// reads, and servers that refuse or never answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "net/com_port_option.h"
#include "net/rfc2217_port.h"
#include "port/port_open_error.h"
#include "port/tcp_socket.h"
#include "support/deadlines.h"
#include "support/run_program.h"
#include "support/scripted_telnet_server.h"
#include "support/spaced_hex.h"

namespace qor {
namespace {

using namespace std::chrono_literals;
using testing::ComPortScript;
using testing::hex;
using testing::ScriptedServer;

LineSettings bootloader_line() {
  LineSettings settings;
  settings.baudrate = 115200;
  settings.rtscts = true;
  settings.read_timeout = 800ms;
  settings.write_timeout = 2000ms;
  return settings;
}

std::unique_ptr<Rfc2217Port> port_for(const ScriptedServer& server,
                                      LineSettings settings = bootloader_line()) {
  return std::make_unique<Rfc2217Port>(server.url("rfc2217"),
                                       NetworkAddress{server.host(), server.port()}, settings,
                                       make_tcp_socket());
}

bool ends_with(const Bytes& bytes, const Bytes& tail) {
  return bytes.size() >= tail.size() &&
         std::equal(tail.begin(), tail.end(),
                    bytes.end() - static_cast<std::ptrdiff_t>(tail.size()));
}

// What the client sends on open, to a server that agrees to everything:
// its options, the line (115200 8N1, RTS/CTS), a purge of both buffers, DTR
// raised. The greeting's requests answer the client's own, so nothing of it
// is answered again.
const Bytes OPENING =
    hex("FF FB 00 FF FD 00 FF FB 03 FF FD 03 FF FB 2C "
        "FF FA 2C 01 00 01 C2 00 FF F0 FF FA 2C 02 08 FF F0 FF FA 2C 03 01 FF F0 "
        "FF FA 2C 04 01 FF F0 FF FA 2C 05 03 FF F0 FF FA 2C 0C 03 FF F0 "
        "FF FA 2C 05 08 FF F0");

TEST(Rfc2217Port, OpensWithTheExactNegotiationAndLine) {
  ScriptedServer server(std::make_shared<ComPortScript>());
  auto port = port_for(server);
  port->open();
  ASSERT_TRUE(server.wait_for_received([](const Bytes& b) { return b.size() >= OPENING.size(); }));
  EXPECT_EQ(testing::spaced_hex(server.received_bytes()), testing::spaced_hex(OPENING));
  EXPECT_TRUE(port->dtr());

  // Without RTS/CTS the client raises RTS itself, as a local port does.
  ScriptedServer plain(std::make_shared<ComPortScript>());
  LineSettings settings = bootloader_line();
  settings.rtscts = false;
  settings.baudrate = 9600;
  settings.parity = 'E';
  auto plain_port = port_for(plain, settings);
  plain_port->open();
  const Bytes rts_on = hex("FF FA 2C 05 0B FF F0");
  ASSERT_TRUE(plain.wait_for_received([&](const Bytes& b) { return ends_with(b, rts_on); }));
  const std::string wire = testing::spaced_hex(plain.received_bytes());
  EXPECT_THAT(wire, ::testing::HasSubstr("FF FA 2C 01 00 00 25 80 FF F0"));  // 9600
  EXPECT_THAT(wire, ::testing::HasSubstr("FF FA 2C 03 03 FF F0"));           // even
  EXPECT_THAT(wire, ::testing::HasSubstr("FF FA 2C 05 01 FF F0"));           // no flow control
}

TEST(Rfc2217Port, ServerThatRefusesOrDoesNotAnswerEndsTheOpenNamingWhat) {
  struct Case {
    const char* what;
    std::function<void(ComPortScript&)> script;  // empty: a server that says nothing at all
    const char* line;                            // after "Error: serial port URL "
    const char* verbose;                         // what -v adds, or nullptr
  };
  const Case cases[] = {
      {"another baud rate",
       [](ComPortScript& s) {
         s.answer = [](std::uint8_t code, const Bytes& value) -> std::optional<Bytes> {
           return code == com_port::SET_BAUDRATE ? hex("00 00 25 80") : value;
         };
       },
       "did not take the baud rate", ": asked for 115200, the server set 9600"},
      {"no hardware flow control",
       [](ComPortScript& s) {
         s.answer = [](std::uint8_t code, const Bytes& value) -> std::optional<Bytes> {
           return code == com_port::SET_CONTROL ? hex("01") : value;
         };
       },
       "did not take the flow control", ": asked for RTS/CTS, the server set none"},
      {"data bits never answered",
       [](ComPortScript& s) {
         s.answer = [](std::uint8_t code, const Bytes& value) -> std::optional<Bytes> {
           if (code == com_port::SET_DATASIZE) return std::nullopt;
           return value;
         };
       },
       "did not answer the data bits request within 3 s", nullptr},
      {"COM-PORT-OPTION refused",
       [](ComPortScript& s) {
         s.greeting = hex("FF FB 00 FF FD 00");
         s.agreed = {telnet::BINARY, telnet::SUPPRESS_GO_AHEAD};
       },
       "takes no line settings (its server refused COM-PORT-OPTION); a raw TCP port is named "
       "socket://127.0.0.1:PORT",
       nullptr},
      {"no Telnet at all", nullptr, "did not answer the Telnet negotiation within 3 s", nullptr},
      {"BINARY refused",
       [](ComPortScript& s) {
         s.greeting = hex("FF FD 2C FF FB 03 FF FD 03");
         s.agreed = {telnet::SUPPRESS_GO_AHEAD, telnet::COM_PORT_OPTION};
       },
       "would not carry the data unchanged (its server refused Telnet BINARY both ways)", nullptr},
      {"a flood of data before the negotiation ends",
       [](ComPortScript& s) { s.greeting = Bytes(80 * 1024, 'x'); },
       "sent more than 64 KiB of data before its Telnet negotiation ended", nullptr},
  };
  for (const Case& c : cases) {
    std::shared_ptr<ComPortScript> script;
    if (c.script) {
      script = std::make_shared<ComPortScript>();
      c.script(*script);
    }
    ScriptedServer server(script);
    auto port = port_for(server);
    std::string line = fmt::format("Error: serial port {} {}", port->name(), c.line);
    if (const auto at = line.rfind(":PORT"); at != std::string::npos)
      line.replace(at + 1, 4, std::to_string(server.port()));
    try {
      port->open();
      ADD_FAILURE() << c.what << ": opened";
    } catch (const PortOpenError& error) {
      EXPECT_EQ(error.line(false), line) << c.what;
      EXPECT_EQ(error.line(true), line + (c.verbose ? c.verbose : "")) << c.what;
    }
    EXPECT_FALSE(port->is_open()) << c.what;
    EXPECT_TRUE(server.wait_for_disconnect()) << c.what;
  }
}

// A server that answers SET-BAUDRATE with eight bytes, the rate in the
// first four, has taken the rate.
TEST(Rfc2217Port, BaudRateAnswerOfEightBytesIsTheRateAsked) {
  auto script = std::make_shared<ComPortScript>();
  script->answer = [](std::uint8_t code, const Bytes& value) -> std::optional<Bytes> {
    if (code != com_port::SET_BAUDRATE) return value;
    Bytes longer = value;
    longer.insert(longer.end(), 4, 0x00);
    return longer;
  };
  ScriptedServer server(script);
  auto port = port_for(server);
  EXPECT_NO_THROW(port->open());
  EXPECT_TRUE(port->is_open());
}

TEST(Rfc2217Port, ConnectionEndedDuringTheNegotiationIsGone) {
  auto script = std::make_shared<ComPortScript>();
  script->answer = [](std::uint8_t, const Bytes&) { return std::optional<Bytes>(); };
  ScriptedServer server(script);
  auto port = port_for(server);
  auto opening = std::async(std::launch::async, [&] { port->open(); });
  ASSERT_TRUE(server.wait_for_received([](const Bytes& b) { return b.size() >= 15; }));
  server.close();
  try {
    opening.get();
    FAIL() << "opened";
  } catch (const PortOpenError& error) {
    // A close with the client's requests still unread is a reset.
    EXPECT_THAT(error.line(false),
                ::testing::StartsWith(
                    fmt::format("Error: serial port {} is gone (read failed: ", port->name())));
  }
}

TEST(Rfc2217Port, DataTravelsEscapedAndNegotiationNeverReachesIt) {
  ScriptedServer server(std::make_shared<ComPortScript>());
  auto port = port_for(server);
  port->open();
  ASSERT_TRUE(server.wait_for_received([](const Bytes& b) { return b.size() >= OPENING.size(); }));

  port->write(hex("41 FF 42 FF FF"));
  ASSERT_TRUE(server.wait_for_received(
      [](const Bytes& b) { return ends_with(b, hex("41 FF FF 42 FF FF FF FF")); }));

  // An escaped 0xFF split between its two bytes, a negotiation split inside
  // it, and a subnegotiation amid the data: the reads give the data alone,
  // and the client refuses the option it was offered.
  server.send(hex("10 FF FF 20 FF FB 01 30 FF FA 2C 6B 30 FF F0 40"), {2, 5, 6, 11});
  Bytes data;
  for (int i = 0; i < 20 && data.size() < 5; ++i) {
    const Bytes got = port->read(64);
    data.insert(data.end(), got.begin(), got.end());
  }
  EXPECT_EQ(testing::spaced_hex(data), "10 FF 20 30 40");
  ASSERT_TRUE(
      server.wait_for_received([](const Bytes& b) { return ends_with(b, hex("FF FE 01")); }));
  // The modem lines the server notified in passing: CTS and DSR.
  const auto modem = port->modem_status();
  ASSERT_TRUE(modem.has_value());
  EXPECT_TRUE(modem->cts);
  EXPECT_TRUE(modem->dsr);
  EXPECT_FALSE(modem->ri);
  EXPECT_FALSE(modem->cd);
}

TEST(Rfc2217Port, ControlLinesAndBreakAreRequestsInTheOrderMade) {
  ScriptedServer server(std::make_shared<ComPortScript>());
  auto port = port_for(server);
  port->open();
  ASSERT_TRUE(server.wait_for_received([](const Bytes& b) { return b.size() >= OPENING.size(); }));
  const std::size_t opened = server.received_bytes().size();
  port->set_dtr(false);
  port->set_dtr(true);
  port->set_break(true);
  EXPECT_TRUE(port->break_condition());
  port->set_break(false);
  port->set_break(true);
  // Closing with BREAK on takes it off first.
  port->close();
  ASSERT_TRUE(server.wait_for_disconnect());
  const Bytes all = server.received_bytes();
  EXPECT_EQ(
      testing::spaced_hex(Bytes(all.begin() + static_cast<std::ptrdiff_t>(opened), all.end())),
      "FF FA 2C 05 09 FF F0 FF FA 2C 05 08 FF F0 FF FA 2C 05 05 FF F0 "
      "FF FA 2C 05 06 FF F0 FF FA 2C 05 05 FF F0 FF FA 2C 05 06 FF F0");
}

// The menu's RTS and baud rate: requests too, not waited for; a rate the
// option cannot carry is refused before anything is sent.
TEST(Rfc2217Port, RtsAndANewBaudRateAreRequests) {
  ScriptedServer server(std::make_shared<ComPortScript>());
  auto port = port_for(server);
  port->open();
  ASSERT_TRUE(server.wait_for_received([](const Bytes& b) { return b.size() >= OPENING.size(); }));
  const std::size_t opened = server.received_bytes().size();
  port->set_rts(false);
  EXPECT_FALSE(port->rts());
  port->set_baudrate(230400);
  EXPECT_EQ(port->settings().baudrate, 230400);
  EXPECT_THROW(port->set_baudrate(0), PortError);
  EXPECT_EQ(port->settings().baudrate, 230400);
  port->set_rts(true);
  port->close();
  ASSERT_TRUE(server.wait_for_disconnect());
  const Bytes all = server.received_bytes();
  EXPECT_EQ(
      testing::spaced_hex(Bytes(all.begin() + static_cast<std::ptrdiff_t>(opened), all.end())),
      "FF FA 2C 05 0C FF F0 FF FA 2C 01 00 03 84 00 FF F0 FF FA 2C 05 0B FF F0");
}

TEST(Rfc2217Port, ResetConnectionIsGone) {
  ScriptedServer server(std::make_shared<ComPortScript>());
  auto port = port_for(server);
  port->open();
  server.reset();
  try {
    for (int i = 0; i < 10; ++i) port->read(64);
    FAIL() << "no error after the reset";
  } catch (const PortError& error) {
    EXPECT_TRUE(error.device_gone()) << error.what();
  }
}

// A real connection whose next send, once armed, goes out only up to a
// given byte and then stalls, as a socket does when the server stops
// reading: for the writes that resume after a partial send.
class CuttingSocket final : public TcpSocket {
 public:
  explicit CuttingSocket(std::shared_ptr<std::optional<std::size_t>> cut)
      : inner_(make_tcp_socket()), cut_(std::move(cut)) {}

  void connect(const HostAddresses& host, std::chrono::milliseconds timeout) override {
    inner_->connect(host, timeout);
  }
  void close() override { inner_->close(); }
  bool is_open() const override { return inner_->is_open(); }
  Bytes read(std::size_t max, std::chrono::milliseconds timeout) override {
    return inner_->read(max, timeout);
  }
  std::size_t in_waiting() override { return inner_->in_waiting(); }
  void write(std::span<const std::uint8_t> data, std::chrono::milliseconds stall) override {
    if (const std::optional<std::size_t> cut = std::exchange(*cut_, std::nullopt);
        cut && *cut < data.size()) {
      inner_->write(data.first(*cut), stall);
      throw PortError("write failed: no progress", PortError::Kind::stalled, *cut);
    }
    inner_->write(data, stall);
  }
  void check_connected() override { inner_->check_connected(); }
  void cancel_read() override { inner_->cancel_read(); }
  void cancel_write() override { inner_->cancel_write(); }

 private:
  std::unique_ptr<TcpSocket> inner_;
  std::shared_ptr<std::optional<std::size_t>> cut_;
};

struct CutPort {
  std::shared_ptr<std::optional<std::size_t>> cut = std::make_shared<std::optional<std::size_t>>();
  std::unique_ptr<Rfc2217Port> port;
};

CutPort cut_port_for(const ScriptedServer& server) {
  CutPort p;
  p.port = std::make_unique<Rfc2217Port>(server.url("rfc2217"),
                                         NetworkAddress{server.host(), server.port()},
                                         bootloader_line(), std::make_unique<CuttingSocket>(p.cut));
  p.port->open();
  return p;
}

// Writes as the terminal's port writer does: after a stall, on from the
// bytes the port reports as written.
void write_resuming(SerialPort& port, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    try {
      port.write(data);
      return;
    } catch (const PortError& error) {
      ASSERT_EQ(error.kind(), PortError::Kind::stalled) << error.what();
      ASSERT_LE(error.written(), data.size());
      data = data.subspan(error.written());
    }
  }
}

// The data and commands the server was sent after the opening.
testing::TelnetParts after_opening(const ScriptedServer& server, std::size_t opened) {
  const Bytes all = server.received_bytes();
  return testing::parse_telnet(
      std::span(all).subspan(std::min(opened, all.size())));
}

// A send cut at every wire offset of a stream of lone and doubled 0xFF:
// the server gets every data byte once, whatever the offset, and the port
// counts as written only the data bytes whose whole escape went out.
TEST(Rfc2217Port, AWriteResumedAfterAStallContinuesAtTheWireByteWhereItStopped) {
  const Bytes data = hex("41 FF FF 42 FF 43 FF FF FF 44 FF");
  const std::size_t wire_size = telnet_data(data).size();
  for (std::size_t cut = 0; cut < wire_size; ++cut) {
    SCOPED_TRACE(cut);
    ScriptedServer server(std::make_shared<ComPortScript>());
    CutPort p = cut_port_for(server);
    ASSERT_TRUE(
        server.wait_for_received([](const Bytes& b) { return b.size() >= OPENING.size(); }));
    const std::size_t opened = server.received_bytes().size();
    *p.cut = cut;
    try {
      p.port->write(data);
      FAIL() << "the cut send did not stall";
    } catch (const PortError& error) {
      // Whole escapes only: 0xFF counts once both of its wire bytes went.
      std::size_t whole = 0, wire = 0;
      while (whole < data.size() && wire + (data[whole] == 0xFF ? 2u : 1u) <= cut)
        wire += data[whole++] == 0xFF ? 2u : 1u;
      EXPECT_EQ(error.written(), whole);
      write_resuming(*p.port, std::span(data).subspan(error.written()));
    }
    // A request after the data still arrives as a request.
    p.port->set_dtr(false);
    const Bytes dtr_off = hex("FF FA 2C 05 09 FF F0");
    ASSERT_TRUE(server.wait_for_received([&](const Bytes& b) { return ends_with(b, dtr_off); }));
    const testing::TelnetParts parts = after_opening(server, opened);
    EXPECT_EQ(testing::spaced_hex(parts.data), testing::spaced_hex(data));
    ASSERT_EQ(parts.commands.size(), 1u);
    EXPECT_EQ(testing::spaced_hex(parts.commands[0].payload), "05 09");
  }
}

// A write that stopped inside an escaped 0xFF and is not resumed (the
// terminal left, a cancel): what is sent next is neither an extra 0xFF nor
// a command swallowed by the lone IAC. A request cut part way is finished
// before anything else goes.
TEST(Rfc2217Port, WhatFollowsAWriteOrRequestCutPartWayIsReadAsSent) {
  ScriptedServer server(std::make_shared<ComPortScript>());
  CutPort p = cut_port_for(server);
  ASSERT_TRUE(server.wait_for_received([](const Bytes& b) { return b.size() >= OPENING.size(); }));
  const std::size_t opened = server.received_bytes().size();

  *p.cut = 2;  // 41, then the first byte of FF's escape
  EXPECT_THROW(p.port->write(hex("41 FF 42")), PortError);
  p.port->set_rts(false);  // a request next
  *p.cut = 1;  // 43, the IAC of the escape left alone again
  EXPECT_THROW(p.port->write(hex("43 FF")), PortError);
  p.port->write(hex("44"));  // other data next
  *p.cut = 3;  // IAC SB 2C of DTR off
  EXPECT_THROW(p.port->set_dtr(false), PortError);
  p.port->write(hex("FF 45"));
  p.port->set_rts(true);  // the last request: nothing of the opening ends so
  const Bytes rts_on = hex("FF FA 2C 05 0B FF F0");
  ASSERT_TRUE(server.wait_for_received([&](const Bytes& b) { return ends_with(b, rts_on); }));

  const testing::TelnetParts parts = after_opening(server, opened);
  EXPECT_EQ(testing::spaced_hex(parts.data), "41 43 44 FF 45");
  std::vector<std::string> requests;
  for (const TelnetCommand& command : parts.commands)
    requests.push_back(testing::spaced_hex(command.payload));
  EXPECT_THAT(requests, ::testing::ElementsAre("05 0C", "05 09", "05 0B"));
}

// The uploader's reset pulse over the connection: DTR inactive, active,
// inactive, each step held for the run's 300 ms before the next request.
TEST(Rfc2217Port, ResetPulseKeepsItsStepsOnTheWire) {
  auto script = std::make_shared<ComPortScript>();
  ScriptedServer server(script);
  testing::ProgramResult run =
      testing::run_uploader({"-d", server.url("rfc2217"), "-m", "identify"});
  // The server is no board: the run ends after the pulse and the preamble.
  EXPECT_THAT(run.out, ::testing::HasSubstr("Error: Unable to get Board Info"))
      << run.out << run.err;
  std::vector<std::chrono::steady_clock::time_point> dtr;
  Bytes wire;
  for (const auto& chunk : server.received()) {
    for (std::uint8_t b : chunk.bytes) {
      wire.push_back(b);
      if (ends_with(wire, hex("FF FA 2C 05 09 FF F0")) ||
          ends_with(wire, hex("FF FA 2C 05 08 FF F0")))
        dtr.push_back(chunk.at);
    }
  }
  // Raised on open, then the pulse.
  const std::string pulse =
      "FF FA 2C 05 08 FF F0 FF FA 2C 05 09 FF F0 FF FA 2C 05 08 FF F0 "
      "FF FA 2C 05 09 FF F0 55 AA";
  EXPECT_THAT(testing::spaced_hex(wire), ::testing::HasSubstr(pulse));
  ASSERT_EQ(dtr.size(), 4u);
  // The times are the server's reads: one read late by the server's thread
  // being put aside makes the next step look shorter by as much. Requests
  // sent together would be apart by nothing.
  EXPECT_GE(dtr[2] - dtr[1], 270ms);
  EXPECT_GE(dtr[3] - dtr[2], 270ms);
}

}  // namespace
}  // namespace qor
