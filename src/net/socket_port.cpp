#include "net/socket_port.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "net/network_timing.h"
#include "net/server_connection.h"
#include "net/server_refusal.h"
#include "port/port_open_error.h"

namespace qor {

SocketPort::SocketPort(std::string name, NetworkAddress address, LineSettings settings,
                       std::unique_ptr<TcpSocket> socket,
                       std::shared_ptr<const HostAddresses> found)
    : name_(std::move(name)),
      address_(std::move(address)),
      found_(std::move(found)),
      settings_(settings),
      socket_(std::move(socket)) {}

void SocketPort::open() {
  if (is_open()) return;
  const auto started = Clock::now();
  connect_to_server(*socket_, address_, found_, settings_.open_timeout);
  refuse_busy_server(Clock::now() - started);
  dtr_ = true;
  break_ = false;
  early_end_.opened();
}

// A server that will not serve this client says so as it lets it in and
// closes ("Port already in use"). It is listened for twice the time the
// connection took to be made (its round trip), at least LISTEN_FLOOR: a
// server that says nothing meanwhile serves the port, and its bytes stay
// for the first read.
void SocketPort::refuse_busy_server(Clock::duration connecting) {
  constexpr auto LISTEN_FLOOR = std::chrono::milliseconds(20);
  const auto deadline = Clock::now() + std::max<Clock::duration>(LISTEN_FLOOR, 2 * connecting);
  for (;;) {
    try {
      socket_->check_connected();
    } catch (const PortError& error) {
      if (!error.device_gone()) throw;
      Bytes said;
      try {
        while (said.size() < 4096) {
          const Bytes part = socket_->read(4096, std::chrono::milliseconds::zero());
          if (part.empty()) break;
          said.insert(said.end(), part.begin(), part.end());
        }
      } catch (const PortError&) {
      }
      socket_->close();
      const std::string line = server_refusal_line(name_, said, error.what());
      throw PortOpenError(line, line);
    }
    if (Clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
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
    socket_->check_connected();
  } catch (const PortError& error) {
    throw early_end_.explained(error);
  }
}

}  // namespace qor
