#include "upload/write_timeout.h"

#include "upload/line_drain.h"

namespace qor {

std::chrono::milliseconds upload_write_timeout(const LineSettings& settings) {
  if (settings.baudrate <= 0) return WRITE_STALL_FLOOR;
  const long long bits =
      static_cast<long long>(WRITE_STALL_BLOCK) * line_bits_per_byte(settings);
  // Rounded up: a slow line never gets less than its block's time.
  const long long line_ms = (bits * 1000 + settings.baudrate - 1) / settings.baudrate;
  return WRITE_STALL_FLOOR + std::chrono::milliseconds(line_ms);
}

}  // namespace qor
