// Waiting until written bytes have crossed the line.
//
// The acknowledgement of the next preamble, and the flash write's verdict,
// are waited for with the port's read timeout; that clock must not start
// while the bytes before them are still queued on the host. The port's drain
// covers a real serial port; a pseudo-terminal's drain returns at once while
// its buffer holds many seconds of a paced line, so the line rate decides as
// well: `bytes` written from `since` on need their bits (start bit, data
// bits, parity bit, stop bits) at the port's baud rate. Waiting here adds no
// time on the wire: the board answers only after it has taken in every byte
// before. A port on another machine drains on the far side, beyond the
// host's sight: the port is asked again once the line time has passed, so a
// connection that ended meanwhile ends the run (as a device gone does).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "port/line_frame.h"
#include "port/serial_port.h"
#include "sys/env.h"

namespace qor {

// Bytes a second the port's line can carry.
double line_bytes_per_second(const SerialPort& port);

// Calls `tick` at least every 100 ms while it waits (to redraw the progress).
void drain_line(SerialPort& port, std::size_t bytes, Env::Clock::time_point since,
                const std::function<void()>& tick, Env& env);

}  // namespace qor
