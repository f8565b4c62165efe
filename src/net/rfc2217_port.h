// A serial port on another machine, reached through a port server that
// speaks Telnet with the COM-PORT-OPTION ("rfc2217://host:4001"): the data,
// the line settings, DTR, RTS, BREAK and the input lines all travel.
//
// open() connects (CONNECT_TIMEOUT) and negotiates: BINARY and
// SUPPRESS-GO-AHEAD both ways and COM-PORT-OPTION, every other option
// refused; then the line settings (baud rate, data bits, parity, stop bits,
// flow control) and a purge of both buffers, each answered by the server
// with the value asked for, all within ANSWER_TIMEOUT. A server that will
// not do BINARY both ways is refused: the data would not travel unchanged. Then DTR is raised, and
// RTS unless RTS/CTS flow control drives it, as a local port does on open.
// A server that refuses, answers another value or does not answer makes
// open() throw PortOpenError naming the setting; a connection that ends
// during the negotiation is one too ("... is gone (...)").
//
// Afterwards the data goes with 0xFF doubled and comes back undoubled; a
// write that stalls or is cancelled counts as written only the data bytes
// whose whole escape went out, and the next send continues the Telnet stream
// exactly where the connection stopped (see send_locked());
// negotiation from the server is answered as it comes, and never reaches
// the data. DTR, RTS, BREAK and a new baud rate on the open line are
// requests to the server, sent at once and not waited for (a server on a
// device without modem lines never answers them), so a reset pulse keeps its
// timing. modem_status() is the last
// NOTIFY-MODEMSTATE the server sent, nothing before the first.
//
// Threads as SerialPort: one thread reads (the server's negotiation is
// answered on it), another writes and changes the lines; whole Telnet
// messages go out one at a time.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/com_port_option.h"
#include "net/early_end.h"
#include "net/network_address.h"
#include "net/telnet_options.h"
#include "net/telnet_stream.h"
#include "port/port_open_error.h"
#include "port/serial_port.h"
#include "port/tcp_socket.h"

namespace qor {

class Rfc2217Port final : public SerialPort {
 public:
  // `found`: the addresses of the host, looked up already; nothing: looked
  // up on every open.
  Rfc2217Port(std::string name, NetworkAddress address, LineSettings settings,
              std::unique_ptr<TcpSocket> socket,
              std::shared_ptr<const HostAddresses> found = nullptr);
  ~Rfc2217Port() override { close(); }

  const std::string& name() const override { return name_; }
  const LineSettings& settings() const override { return settings_; }
  void open() override;
  void close() override;
  bool is_open() const override { return socket_->is_open(); }
  Bytes read(std::size_t max) override;
  std::size_t in_waiting() override;
  void write(std::span<const std::uint8_t> data) override;
  // There is no local output queue to wait for: bytes handed to the
  // connection have left. Throws PortError (gone) when the server has
  // closed the connection meanwhile.
  void flush() override;
  void set_dtr(bool active) override;
  void set_rts(bool active) override;
  void set_baudrate(long baudrate) override;
  void set_break(bool active) override;
  bool rts() const override { return rts_; }
  bool dtr() const override { return dtr_; }
  bool break_condition() const override { return break_; }
  std::optional<ModemStatus> modem_status() override;
  bool carries_line_control() const override { return true; }
  void cancel_read() override { socket_->cancel_read(); }
  void cancel_write() override { socket_->cancel_write(); }

 private:
  // Within `limit` (ANSWER_TIMEOUT, or less under the open_timeout).
  void negotiate(std::chrono::milliseconds limit);
  Bytes read_data(std::size_t max);
  std::size_t count_waiting();
  void write_data(std::span<const std::uint8_t> data);
  // Runs `f`; a connection that ends in it is explained (early_end.h).
  template <typename F>
  auto explained(F f) -> decltype(f()) {
    try {
      return f();
    } catch (const PortOpenError&) {
      throw;
    } catch (const PortError& error) {
      throw early_end_.explained(error);
    }
  }
  // Reads until `done` or `deadline`; false when the time ran out. Throws
  // PortOpenError when the server sends more data than the negotiation
  // keeps.
  template <typename Done>
  bool read_until(std::chrono::steady_clock::time_point deadline, Done done);
  void take(std::span<const std::uint8_t> received);
  void send(const Bytes& message);
  void send_locked(std::span<const std::uint8_t> wire, bool data);
  void send_control(std::uint8_t control);
  void require_open(std::string_view what_failed) const;
  [[noreturn]] void refuse(const std::string& line, const std::string& verbose_line);

  std::string name_;
  NetworkAddress address_;
  std::shared_ptr<const HostAddresses> found_;
  LineSettings settings_;
  std::unique_ptr<TcpSocket> socket_;
  EarlyEnd early_end_;

  // The reading thread's: the stream, the options, the data not yet read,
  // and the server's answers while open() waits for them.
  TelnetReader reader_;
  TelnetOptions options_;
  Bytes data_;
  std::vector<Bytes> answers_;
  bool negotiating_ = false;

  std::mutex send_mutex_;  // one Telnet message on the connection at a time
  // With send_mutex_ held: what a send that stopped part way left owed, so
  // that the server's stream stays in step (see send_locked()).
  Bytes unsent_command_;
  bool lone_iac_ = false;
  std::mutex modem_mutex_;
  std::optional<ModemStatus> modem_;

  bool dtr_ = false;
  bool rts_ = false;
  bool break_ = false;
};

}  // namespace qor
