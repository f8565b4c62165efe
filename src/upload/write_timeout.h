// How long an upload's write may wait without the line taking a byte before
// the run ends as stalled: 2 s, plus the time 2 KiB take on the line at its
// baud rate (2.2 s at 115200 baud, 4.1 s at 9600, 19 s at 1200).
//
// A driver that is draining takes new bytes in blocks: the Linux tty layer
// hands the driver up to 2 KiB at a time and wakes a blocked writer only
// once room for a block has freed, and USB adapters move their buffers in
// similar pieces; so a healthy line, however slow, takes a byte at least once
// per 2 KiB of line time. The fixed 2 s covers the scheduling and USB
// latencies of a fast line. A line held by flow control (CTS inactive) takes
// nothing at all, and is found out within seconds.
#pragma once

#include <chrono>

#include "port/serial_port.h"

namespace qor {

inline constexpr std::size_t WRITE_STALL_BLOCK = 2048;
inline constexpr std::chrono::milliseconds WRITE_STALL_FLOOR{2000};

std::chrono::milliseconds upload_write_timeout(const LineSettings& settings);

}  // namespace qor
