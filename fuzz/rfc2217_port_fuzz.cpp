// What a port server may send to the rfc2217:// port: any bytes, in pieces
// of any size, during the negotiation on open and afterwards, through the
// port itself (over a connection that hands it the input).
//
// The first input byte is the size of the pieces (0: all at once); the rest
// is the server's stream. When the stream is used up, the connection ends.
// Properties:
//   - open() succeeds or fails with a PortError (a PortOpenError names its
//     setting on one line); nothing else escapes;
//   - once open, reading until the connection ends gives exactly the data
//     of the whole stream, with no byte of a Telnet message, however the
//     stream was cut (data that came during the negotiation is kept for
//     the first reads);
//   - everything the port writes is well-formed Telnet: its answers and
//     requests read back as commands only, no stray data.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "fuzz_check.h"
#include "net/rfc2217_port.h"
#include "net/telnet_stream.h"
#include "port/port_open_error.h"
#include "port/tcp_socket.h"

namespace {

class StreamSocket : public qor::TcpSocket {
 public:
  StreamSocket(std::span<const std::uint8_t> stream, std::size_t piece, qor::Bytes& written)
      : stream_(stream), piece_(piece == 0 ? stream.size() + 1 : piece), written_(written) {}

  void connect(const qor::HostAddresses&, std::chrono::milliseconds) override { open_ = true; }
  void close() override { open_ = false; }
  bool is_open() const override { return open_; }
  qor::Bytes read(std::size_t max, std::chrono::milliseconds) override {
    if (at_ >= stream_.size())
      throw qor::PortError("read failed: the connection was closed by the other end",
                           qor::PortError::Kind::gone);
    const std::size_t n = std::min({max, piece_, stream_.size() - at_});
    const auto begin = stream_.begin() + static_cast<std::ptrdiff_t>(at_);
    at_ += n;
    return qor::Bytes(begin, begin + static_cast<std::ptrdiff_t>(n));
  }
  std::size_t in_waiting() override { return std::min(piece_, stream_.size() - at_); }
  void write(std::span<const std::uint8_t> data, std::chrono::milliseconds) override {
    written_.insert(written_.end(), data.begin(), data.end());
  }
  void check_connected() override {}
  void cancel_read() override {}
  void cancel_write() override {}

 private:
  std::span<const std::uint8_t> stream_;
  std::size_t piece_;
  std::size_t at_ = 0;
  bool open_ = false;
  qor::Bytes& written_;
};

// The host as if looked up already: the port connects to it without a lookup.
class FuzzHost : public qor::HostAddresses {
 public:
  FuzzHost() : HostAddresses("fuzz", 1) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> stream(data + 1, size - 1);
  qor::Bytes written;
  auto socket = std::make_unique<StreamSocket>(stream, data[0], written);
  qor::LineSettings settings;
  settings.rtscts = true;
  qor::Rfc2217Port port("rfc2217://fuzz:1", {"fuzz", 1}, settings, std::move(socket),
                        std::make_shared<const FuzzHost>());

  bool opened = false;
  try {
    port.open();
    opened = true;
  } catch (const qor::PortOpenError& error) {
    const std::string& line = error.line(true);
    FUZZ_CHECK(line.find('\n') == std::string::npos);
  } catch (const qor::PortError&) {
  }

  if (opened) {
    qor::Bytes got;
    try {
      for (;;) {
        const qor::Bytes piece = port.read(1 + got.size() % 7);
        got.insert(got.end(), piece.begin(), piece.end());
      }
    } catch (const qor::PortError& error) {
      FUZZ_CHECK(error.device_gone());
    }
    qor::TelnetReader whole;
    qor::Bytes expected;
    std::vector<qor::TelnetCommand> ignored;
    whole.read(stream, expected, ignored);
    FUZZ_CHECK(got == expected);
  }

  qor::TelnetReader reader;
  qor::Bytes stray;
  std::vector<qor::TelnetCommand> commands;
  reader.read(written, stray, commands);
  FUZZ_CHECK(stray.empty());
  return 0;
}
