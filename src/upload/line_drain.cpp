#include "upload/line_drain.h"

#include <algorithm>
#include <thread>

namespace qor {

namespace {

constexpr auto TICK = std::chrono::milliseconds(100);

}  // namespace

double line_bytes_per_second(const SerialPort& port) {
  return static_cast<double>(port.settings().baudrate) / 10.0;
}

void drain_line(SerialPort& port, std::size_t bytes, std::chrono::steady_clock::time_point since,
                const std::function<void()>& tick) {
  try {
    port.flush();
  } catch (const PortError&) {
    // A port that fails here fails the next write too, and the link reports
    // it there; the line-rate wait below still holds.
  }
  const long baud = port.settings().baudrate;
  if (baud <= 0) return;
  const std::chrono::duration<double> line_time(static_cast<double>(bytes) * 10.0 /
                                                static_cast<double>(baud));
  const auto until =
      since + std::chrono::duration_cast<std::chrono::steady_clock::duration>(line_time);
  for (auto now = std::chrono::steady_clock::now(); now < until;
       now = std::chrono::steady_clock::now()) {
    std::this_thread::sleep_until(std::min(until, now + TICK));
    tick();
  }
}

}  // namespace qor
