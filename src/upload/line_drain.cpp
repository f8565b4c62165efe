#include "upload/line_drain.h"

#include <algorithm>

#include "link/port_loss.h"

namespace qor {

namespace {

constexpr auto TICK = std::chrono::milliseconds(100);

}  // namespace

double line_bytes_per_second(const SerialPort& port) {
  const LineSettings& settings = port.settings();
  return static_cast<double>(settings.baudrate) / line_bits_per_byte(settings);
}

void drain_line(SerialPort& port, std::size_t bytes, Env::Clock::time_point since,
                const std::function<void()>& tick, Env& env) {
  try {
    port.flush();
  } catch (const PortError& error) {
    // A device gone or a line stalled ends the run here; another failure
    // fails the next write too, and the link reports it there; the
    // line-rate wait below still holds.
    end_run_on_port_loss(port.name(), error);
  }
  const long baud = port.settings().baudrate;
  if (baud <= 0) return;
  const std::chrono::duration<double> line_time(
      static_cast<double>(bytes) * line_bits_per_byte(port.settings()) / static_cast<double>(baud));
  const auto until = since + std::chrono::duration_cast<Env::Clock::duration>(line_time);
  for (auto now = env.now(); now < until; now = env.now()) {
    env.sleep_until(std::min(until, now + TICK));
    tick();
  }
  // A port on another machine drains its buffers on the far side while we
  // wait; a connection that ended meanwhile ends the run here, not with a
  // success the board never saw.
  try {
    port.flush();
  } catch (const PortError& error) {
    end_run_on_port_loss(port.name(), error);
  }
}

}  // namespace qor
