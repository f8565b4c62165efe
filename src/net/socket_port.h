// A serial port on another machine, reached as raw TCP ("socket://host:4001"):
// a port server's raw TCP export, a bridge, an emulator's serial console.
// Only the data travels: the line settings, DTR, RTS and BREAK stay as the
// server has them. The line calls are accepted and change nothing (as on a
// pseudo-terminal), and the input lines cannot be read.
//
// open() connects (CONNECT_TIMEOUT); reads and writes follow the line
// settings' read and write timeouts. A connection that closes or breaks is
// a PortError (gone), as a pulled USB adapter is. Threads as SerialPort.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "net/early_end.h"
#include "net/network_address.h"
#include "port/serial_port.h"
#include "port/tcp_socket.h"

namespace qor {

class SocketPort final : public SerialPort {
 public:
  // `found`: the addresses of the host, looked up already; nothing: looked
  // up on every open.
  SocketPort(std::string name, NetworkAddress address, LineSettings settings,
             std::unique_ptr<TcpSocket> socket,
             std::shared_ptr<const HostAddresses> found = nullptr);
  ~SocketPort() override { close(); }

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
  void set_dtr(bool active) override { dtr_ = active; }
  void set_rts(bool active) override { rts_ = active; }
  // Taken as the rate of the line, which the far end keeps as it is.
  void set_baudrate(long baudrate) override { settings_.baudrate = baudrate; }
  void set_break(bool active) override { break_ = active; }
  bool rts() const override { return rts_; }
  bool dtr() const override { return dtr_; }
  bool break_condition() const override { return break_; }
  std::optional<ModemStatus> modem_status() override { return std::nullopt; }
  bool carries_line_control() const override { return false; }
  void cancel_read() override { socket_->cancel_read(); }
  void cancel_write() override { socket_->cancel_write(); }

 private:
  using Clock = std::chrono::steady_clock;
  void require_open(std::string_view what_failed) const;
  void refuse_busy_server(Clock::duration connecting);

  std::string name_;
  NetworkAddress address_;
  std::shared_ptr<const HostAddresses> found_;
  LineSettings settings_;
  std::unique_ptr<TcpSocket> socket_;
  EarlyEnd early_end_;
  bool dtr_ = false;
  bool rts_ = true;
  bool break_ = false;
};

}  // namespace qor
