#include "net/rfc2217_port.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "net/network_timing.h"
#include "net/server_connection.h"
#include "net/server_refusal.h"
#include "port/port_open_error.h"

namespace qor {
namespace {

using Clock = std::chrono::steady_clock;

// What one read from the connection takes at most.
constexpr std::size_t READ_CHUNK = 4096;

double seconds(std::chrono::milliseconds duration) {
  return std::chrono::duration<double>(duration).count();
}

// Where a send of `data`'s escaped form stopped after `sent` wire bytes: how
// many data bytes went out whole, and whether the stop fell between the two
// bytes of an escaped 0xFF (the server has then seen a lone IAC).
struct DataStop {
  std::size_t whole = 0;
  bool inside_escape = false;
};

DataStop data_stop(std::span<const std::uint8_t> data, std::size_t sent) {
  std::size_t wire = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::size_t width = data[i] == telnet::IAC ? 2 : 1;
    if (wire + width > sent) return {i, wire < sent};
    wire += width;
  }
  return {data.size(), false};
}

bool starts_with_escaped_iac(std::span<const std::uint8_t> wire) {
  return wire.size() >= 2 && wire[0] == telnet::IAC && wire[1] == telnet::IAC;
}

}  // namespace

Rfc2217Port::Rfc2217Port(std::string name, NetworkAddress address, LineSettings settings,
                         std::unique_ptr<TcpSocket> socket,
                         std::shared_ptr<const HostAddresses> found)
    : name_(std::move(name)),
      address_(std::move(address)),
      found_(std::move(found)),
      settings_(settings),
      socket_(std::move(socket)) {}

void Rfc2217Port::open() {
  if (is_open()) return;
  reader_ = TelnetReader();
  options_ = TelnetOptions();
  data_.clear();
  answers_.clear();
  negotiating_ = false;
  {
    const std::lock_guard lock(send_mutex_);
    unsent_command_.clear();
    lone_iac_ = false;
  }
  {
    const std::lock_guard lock(modem_mutex_);
    modem_.reset();
  }
  const auto started = Clock::now();
  connect_to_server(*socket_, address_, found_, settings_.open_timeout);
  try {
    auto limit = ANSWER_TIMEOUT;
    if (settings_.open_timeout > std::chrono::milliseconds::zero())
      limit = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(
                             started + settings_.open_timeout - Clock::now()),
                         std::chrono::milliseconds(1), ANSWER_TIMEOUT);
    negotiate(limit);
  } catch (const PortOpenError&) {
    socket_->close();
    throw;
  } catch (const PortError& error) {
    if (!error.device_gone()) {
      socket_->close();
      throw;
    }
    // A busy server says why in plain text and closes ("Port already in
    // use"); what it said may still wait behind the reset that ended the
    // write.
    try {
      for (int i = 0; i < 4 && data_.size() < READ_CHUNK; ++i)
        take(socket_->read(READ_CHUNK, std::chrono::milliseconds::zero()));
    } catch (const PortError&) {
    }
    socket_->close();
    const std::string line = server_refusal_line(name_, data_, error.what());
    throw PortOpenError(line, line);
  }
  early_end_.opened();
}

void Rfc2217Port::negotiate(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  send(options_.opening());
  // Line settings may only be sent once the server has agreed to take them;
  // the data must travel unchanged both ways.
  const bool answered = read_until(deadline, [this] {
    return !options_.local_asked(telnet::COM_PORT_OPTION) &&
           !options_.local_asked(telnet::BINARY) && !options_.remote_asked(telnet::BINARY);
  });
  if (!answered) {
    refuse(fmt::format("Error: serial port {} did not answer the Telnet negotiation within {:g} s",
                       name_, seconds(limit)),
           "");
  }
  if (!options_.local_enabled(telnet::COM_PORT_OPTION)) {
    refuse(fmt::format("Error: serial port {} takes no line settings (its server refused "
                       "COM-PORT-OPTION); a raw TCP port is named socket://{}",
                       name_, address_text(address_)),
           "");
  }
  if (!options_.local_enabled(telnet::BINARY) || !options_.remote_enabled(telnet::BINARY)) {
    // Without BINARY a bare CR travels as CR NUL: reads and writes would
    // come back changed.
    refuse(fmt::format("Error: serial port {} would not carry the data unchanged (its server "
                       "refused Telnet BINARY {})",
                       name_,
                       options_.local_enabled(telnet::BINARY)   ? "from the server"
                       : options_.remote_enabled(telnet::BINARY) ? "to the server"
                                                                 : "both ways"),
           "");
  }

  const std::vector<ComPortRequest> requests = line_requests(settings_);
  Bytes all;
  for (const ComPortRequest& request : requests) {
    const Bytes message = request_message(request);
    all.insert(all.end(), message.begin(), message.end());
  }
  negotiating_ = true;
  send(all);

  // The answers in the order of the requests; a server answers each once.
  std::vector<std::optional<Bytes>> values(requests.size());
  auto match_answers = [&] {
    for (const Bytes& answer : answers_) {
      for (std::size_t i = 0; i < requests.size(); ++i) {
        if (values[i]) continue;
        if (auto value = reply_value(requests[i], answer)) {
          values[i] = std::move(value);
          break;
        }
      }
    }
    answers_.clear();
    return std::all_of(values.begin(), values.end(), [](const auto& v) { return v.has_value(); });
  };
  read_until(deadline, match_answers);
  negotiating_ = false;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const ComPortRequest& request = requests[i];
    if (!values[i]) {
      refuse(fmt::format("Error: serial port {} did not answer the {} request within {:g} s", name_,
                         request.setting, seconds(limit)),
             "");
    }
    if (*values[i] != request.value) {
      const std::string line =
          fmt::format("Error: serial port {} did not take the {}", name_, request.setting);
      refuse(line, fmt::format("{}: asked for {}, the server set {}", line,
                               describe_value(request, request.value),
                               describe_value(request, *values[i])));
    }
  }

  // The held line states, or both raised as a device's open raises them.
  dtr_ = settings_.dtr.value_or(true);
  send_control(dtr_ ? com_port::CONTROL_DTR_ON : com_port::CONTROL_DTR_OFF);
  rts_ = settings_.rts.value_or(true);
  if (settings_.rts || !settings_.rtscts)
    send_control(rts_ ? com_port::CONTROL_RTS_ON : com_port::CONTROL_RTS_OFF);
  break_ = false;
}

template <typename Done>
bool Rfc2217Port::read_until(Clock::time_point deadline, Done done) {
  while (!done()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= std::chrono::milliseconds::zero()) return false;
    const Bytes received = socket_->read(READ_CHUNK, left);
    take(received);
    if (data_.size() > NEGOTIATION_DATA_LIMIT) {
      refuse(fmt::format("Error: serial port {} sent more than {} KiB of data before its Telnet "
                         "negotiation ended",
                         name_, NEGOTIATION_DATA_LIMIT / 1024),
             "");
    }
  }
  return true;
}

void Rfc2217Port::refuse(const std::string& line, const std::string& verbose_line) {
  throw PortOpenError(line, verbose_line.empty() ? line : verbose_line);
}

// Separates the data from the Telnet messages, answers the negotiation and
// keeps the server's COM-PORT-OPTION answers and modem lines.
void Rfc2217Port::take(std::span<const std::uint8_t> received) {
  std::vector<TelnetCommand> commands;
  reader_.read(received, data_, commands);
  if (!data_.empty()) early_end_.heard();
  for (const TelnetCommand& command : commands) {
    if (command.kind != TelnetCommand::Kind::subnegotiation) {
      const Bytes answer = options_.answer(command);
      if (!answer.empty()) send(answer);
      continue;
    }
    if (command.option != telnet::COM_PORT_OPTION || command.truncated) continue;
    if (const auto modem = modem_state(command.payload)) {
      const std::lock_guard lock(modem_mutex_);
      modem_ = modem;
    } else if (negotiating_) {
      // Later answers (to DTR, RTS, BREAK) are not waited for.
      answers_.push_back(command.payload);
    }
  }
}

void Rfc2217Port::send(const Bytes& message) {
  const std::lock_guard lock(send_mutex_);
  send_locked(message, false);
}

// A send that stopped part way leaves the server inside a Telnet message, so
// what comes next first puts the stream back in step: the rest of a
// command is sent before anything else, and a lone IAC (a data write that
// stopped inside an escaped 0xFF, whose 0xFF was reported as not written)
// is continued by a wire that begins with an escaped 0xFF (the write that
// resumes it: its first byte already went) or else ended with NOP, a
// command the server drops. written() of a PortError thrown here counts
// bytes of `wire`.
void Rfc2217Port::send_locked(std::span<const std::uint8_t> wire, bool data) {
  if (!unsent_command_.empty()) {
    try {
      socket_->write(unsent_command_, settings_.write_timeout);
    } catch (const PortError& error) {
      unsent_command_.erase(unsent_command_.begin(),
                            unsent_command_.begin() +
                                static_cast<std::ptrdiff_t>(
                                    std::min(error.written(), unsent_command_.size())));
      throw PortError(error.what(), error.kind(), 0);
    }
    unsent_command_.clear();
  }
  std::size_t skip = 0;
  if (lone_iac_) {
    if (starts_with_escaped_iac(wire)) {
      skip = 1;
    } else {
      const std::uint8_t nop[] = {telnet::NOP};
      try {
        socket_->write(nop, settings_.write_timeout);
      } catch (const PortError& error) {
        if (error.written() > 0) lone_iac_ = false;
        throw PortError(error.what(), error.kind(), 0);
      }
    }
    lone_iac_ = false;
  }
  try {
    socket_->write(wire.subspan(skip), settings_.write_timeout);
  } catch (const PortError& error) {
    const std::size_t sent = std::min(error.written() + skip, wire.size());
    if (!data && sent > 0)
      unsent_command_.assign(wire.begin() + static_cast<std::ptrdiff_t>(sent), wire.end());
    throw PortError(error.what(), error.kind(), sent);
  }
}

void Rfc2217Port::send_control(std::uint8_t control) {
  explained([&] { send(request_message(control_request(control))); });
}

void Rfc2217Port::close() {
  if (!is_open()) return;
  // A BREAK left on would hold the remote line after we are gone.
  if (break_) {
    try {
      send_control(com_port::CONTROL_BREAK_OFF);
    } catch (const PortError&) {
    }
  }
  socket_->close();
  break_ = false;
}

void Rfc2217Port::require_open(std::string_view what_failed) const {
  if (!is_open()) throw PortError(fmt::format("{} ({} is not open)", what_failed, name_));
}

Bytes Rfc2217Port::read(std::size_t max) {
  return explained([&] { return read_data(max); });
}

Bytes Rfc2217Port::read_data(std::size_t max) {
  require_open("read failed");
  if (max == 0) return {};
  const auto deadline = Clock::now() + settings_.read_timeout;
  // A read that brings only Telnet messages is no data: wait on for it.
  while (data_.empty()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= std::chrono::milliseconds::zero()) return {};
    const Bytes received = socket_->read(READ_CHUNK, left);
    if (received.empty()) return {};  // the timeout passed, or a cancel
    take(received);
  }
  const std::size_t n = std::min(max, data_.size());
  Bytes out(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(n));
  data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

std::size_t Rfc2217Port::in_waiting() {
  return explained([&] { return count_waiting(); });
}

std::size_t Rfc2217Port::count_waiting() {
  require_open("counting waiting bytes failed");
  if (const std::size_t waiting = socket_->in_waiting(); waiting > 0)
    take(socket_->read(waiting, std::chrono::milliseconds::zero()));
  return data_.size();
}

void Rfc2217Port::write(std::span<const std::uint8_t> data) {
  explained([&] { write_data(data); });
}

void Rfc2217Port::write_data(std::span<const std::uint8_t> data) {
  require_open("write failed");
  const Bytes wire = telnet_data(data);
  const std::lock_guard lock(send_mutex_);
  try {
    send_locked(wire, true);
  } catch (const PortError& error) {
    // Only data bytes whose whole escape went out count as written: the
    // resumed write sends an 0xFF cut in half again, and its first wire byte
    // is then skipped.
    const DataStop stop = data_stop(data, error.written());
    lone_iac_ = stop.inside_escape;
    throw PortError(error.what(), error.kind(), stop.whole);
  }
}

void Rfc2217Port::flush() {
  require_open("waiting for output to drain failed");
  explained([&] { socket_->check_connected(); });
}

void Rfc2217Port::set_dtr(bool active) {
  require_open("setting DTR failed");
  send_control(active ? com_port::CONTROL_DTR_ON : com_port::CONTROL_DTR_OFF);
  dtr_ = active;
}

void Rfc2217Port::set_rts(bool active) {
  require_open("setting RTS failed");
  send_control(active ? com_port::CONTROL_RTS_ON : com_port::CONTROL_RTS_OFF);
  rts_ = active;
}

void Rfc2217Port::set_baudrate(long baudrate) {
  require_open("setting the baud rate failed");
  if (baudrate <= 0 || static_cast<unsigned long>(baudrate) > 0xFFFFFFFFUL)
    throw PortError(fmt::format("invalid baud rate: {}", baudrate));
  explained([&] { send(request_message(baud_request(baudrate))); });
  settings_.baudrate = baudrate;
}

void Rfc2217Port::set_break(bool active) {
  require_open("setting BREAK failed");
  send_control(active ? com_port::CONTROL_BREAK_ON : com_port::CONTROL_BREAK_OFF);
  break_ = active;
}

std::optional<ModemStatus> Rfc2217Port::modem_status() {
  require_open("reading the modem lines failed");
  const std::lock_guard lock(modem_mutex_);
  return modem_;
}

}  // namespace qor
