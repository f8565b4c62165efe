#include "upload/line_drain.h"

#include <thread>

namespace qor {

void drain_line(SerialPort& port, std::size_t bytes, std::chrono::steady_clock::time_point since) {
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
  std::this_thread::sleep_until(
      since + std::chrono::duration_cast<std::chrono::steady_clock::duration>(line_time));
}

}  // namespace qor
