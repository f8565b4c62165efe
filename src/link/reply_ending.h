// When a reply of the bootloader is complete.
//
// By default a reply ends only when the line has been silent for the port's
// read timeout (0.8 s). With --fast a reply ends as soon as it is complete:
//   - a reply whose length the command fixes (a memory or flash read, the one
//     byte of sync, clear, check and the flash write) after that many bytes;
//   - any other reply (identification, raw exchanges) after a silence of the
//     reply gap once bytes have come;
// and the first byte of a reply may still take the whole read timeout.
//
// The functions below collect one reply from a port in the fast way, adding
// its bytes to `reply` as they come, so that what came before a port error
// (thrown as PortError, which the link reports) is kept. They measure time
// on the run environment's clock, so tests drive them with a fake one.
#pragma once

#include <chrono>
#include <cstddef>

#include "base/bytes.h"
#include "port/serial_port.h"
#include "sys/env.h"

namespace qor {

// The silence that ends a reply of unknown length. Inside one burst of a
// board, bytes follow each other at the line rate (about 1 ms apart at 9600
// baud); a USB serial adapter holds a part-filled packet for up to its
// latency timer (16 ms by default on common ones) and the USB frame adds
// 1 ms. 25 ms is above the longest pause inside a burst on either road, and
// costs one short wait per identification.
inline constexpr std::chrono::milliseconds DEFAULT_REPLY_GAP{25};
// The reply gap the command line accepts: up to the read timeout.
inline constexpr std::chrono::milliseconds MIN_REPLY_GAP{1};
inline constexpr std::chrono::milliseconds MAX_REPLY_GAP{800};
// The bytes whose line time a reply gap lasts at least. Inside a burst the
// bytes come one byte's time apart, and the port hands them over a little
// unevenly (the line is looked at in 1 ms steps, drivers pass bytes on in
// pairs): a gap of under three bytes' time ends replies between two bytes
// of one burst on a slow line (1 ms at 9600 baud, where a byte takes
// 1.04 ms).
inline constexpr std::size_t REPLY_GAP_BYTES = 3;

// The shortest gap the line allows: the time REPLY_GAP_BYTES take on it,
// rounded up to the millisecond (4 ms at 9600 baud, 1 ms at 115200).
std::chrono::milliseconds shortest_reply_gap(const LineSettings& settings);

// The gap that ends replies on this line: `wanted`, or the shortest gap the
// line allows when that is longer.
std::chrono::milliseconds reply_gap_for_line(std::chrono::milliseconds wanted,
                                             const LineSettings& settings);

// How the link ends replies; chosen once for the run.
struct ReplyPolicy {
  bool fast = false;
  std::chrono::milliseconds gap = DEFAULT_REPLY_GAP;
};

// Up to `expected` bytes in all: returns once that many have come, or when a read
// waits the whole read timeout without a byte.
void read_fixed_length(SerialPort& port, std::size_t expected, Bytes& reply);

// The first bytes within the read timeout, then everything until the line
// has been silent for `gap` (the caller gives one the line allows, see
// reply_gap_for_line), or until more than `cap` bytes have come: a line that
// never falls silent ends the read there. Empty when nothing came within the
// read timeout.
void read_until_gap(SerialPort& port, Env& env, std::chrono::milliseconds gap, std::size_t cap,
                    Bytes& reply);

// Up to `expected` bytes of a reply whose first byte may come as late as
// `deadline`; after the first byte, as read_fixed_length. Empty when nothing
// came by then.
void read_fixed_length_by(SerialPort& port, Env& env, std::size_t expected,
                          Env::Clock::time_point deadline, Bytes& reply);

// Reads and drops the bytes waiting now; returns how many there were.
std::size_t discard_waiting(SerialPort& port);

}  // namespace qor
