/*
 * Carries the serial port's calls over a TCP socket. open() connects, and each transfer then
 * requires an open socket before passing the work on. A PortError from the socket during a
 * transfer goes through early_end_.explained() on its way out, and early_end_ is told of each
 * opening and of bytes that arrive.
 */
#include "ports/socket_port.h"

#include <fmt/format.h>

#include "ports/network_timing.h"

namespace qor {

SocketPort::SocketPort(std::string name, NetworkAddress address, LineSettings settings,
                       std::unique_ptr<TcpSocket> socket)
    : name_(std::move(name)),
      address_(std::move(address)),
      settings_(settings),
      socket_(std::move(socket)) {}

void SocketPort::open() {
  if (is_open()) return;
  // If connect() throws, the line states and early_end_ stay as they were, since they are reset
  // only after it returns.
  socket_->connect(address_.host, address_.port, connect_limit(settings_.open_timeout));
  dtr_ = true;
  break_ = false;
  early_end_.opened();
}

void SocketPort::close() { socket_->close(); }

void SocketPort::require_open(std::string_view what_failed) const {
  if (!is_open()) throw PortError(fmt::format("{} ({} is not open)", what_failed, name_));
}

Bytes SocketPort::read(std::size_t max) {
  require_open("read failed");
  if (max == 0) return {};
  try {
    Bytes data = socket_->read(max, settings_.read_timeout);
    // An empty result does not count as having heard from the other end.
    if (!data.empty()) early_end_.heard();
    return data;
  } catch (const PortError& error) {
    throw early_end_.explained(error);
  }
}

std::size_t SocketPort::in_waiting() {
  require_open("counting waiting bytes failed");
  try {
    return socket_->in_waiting();
  } catch (const PortError& error) {
    throw early_end_.explained(error);
  }
}

void SocketPort::write(std::span<const std::uint8_t> data) {
  require_open("write failed");
  try {
    socket_->write(data, settings_.write_timeout);
  } catch (const PortError& error) {
    throw early_end_.explained(error);
  }
}

void SocketPort::flush() {
  require_open("waiting for output to drain failed");
  try {
    // No data moves here; flush() only has the socket check its connection.
    socket_->check_connected();
  } catch (const PortError& error) {
    throw early_end_.explained(error);
  }
}

}  // namespace qor
