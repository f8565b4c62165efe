// The wait of a non-blocking descriptor (a serial device, a TCP socket) for
// its next chance to read, write or finish connecting, which another thread
// can end at once through a CancelPipe: the one poll() loop step of the
// POSIX ports. POSIX only, beside cancel_pipe.h.
#pragma once

#include <chrono>

#include "port/cancel_pipe.h"

namespace qor {

// poll()'s whole milliseconds for what is `left` of a wait, rounded up so
// that a wait never ends early; 0 once nothing is left.
int poll_milliseconds(std::chrono::steady_clock::duration left);

struct DescriptorWait {
  // The cancel came (and was taken from the pipe).
  bool cancelled = false;
  // poll()'s events for the descriptor; none when the time ran out or a
  // signal woke the wait, after which the caller tries again.
  short revents = 0;
  // poll()'s own failure (errno), 0 when none.
  int error = 0;

  bool hung_up() const;
};

// Waits up to `timeout_ms` (-1: without end) for `events` on `fd` or a
// cancel in `cancel`. Called by the thread that owns the descriptor.
DescriptorWait wait_for_descriptor(int fd, short events, CancelPipe& cancel, int timeout_ms);

}  // namespace qor
