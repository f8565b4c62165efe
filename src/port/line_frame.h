// The frame of one byte on a serial line: a start bit, the data bits, a
// parity bit when parity is on, and the stop bits (10 bits for 8N1). What a
// byte costs in line time follows from it and the baud rate.
#pragma once

#include <chrono>
#include <cstddef>

#include "port/serial_port.h"

namespace qor {

// The bits one byte takes on the line with these settings.
inline int line_bits_per_byte(const LineSettings& settings) {
  return 1 + settings.bytesize + (settings.parity == 'N' ? 0 : 1) + settings.stopbits;
}

// How long `bytes` take on the line at its baud rate, rounded up to the
// microsecond; zero for a line without a rate.
inline std::chrono::microseconds line_time(const LineSettings& settings, std::size_t bytes) {
  if (settings.baudrate <= 0) return std::chrono::microseconds::zero();
  const long long bits = static_cast<long long>(bytes) * line_bits_per_byte(settings);
  return std::chrono::microseconds((bits * 1'000'000 + settings.baudrate - 1) /
                                   settings.baudrate);
}

}  // namespace qor
