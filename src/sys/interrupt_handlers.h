// What the platforms' interrupt handlers share (interrupt_notice_posix.cpp,
// interrupt_notice_win32.cpp; defined in interrupt_notice.cpp): the bytes a
// notice and the last line write, and what a watch notes. All of it may run
// inside a signal handler: no allocation, no lock, only atomics and the
// write function given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sys/interrupt_last_line.h"
#include "sys/interrupt_notice.h"

namespace qor::interrupt_handlers {

// Writes all of the bytes it can; a failure is given up on silently.
using Write = void (*)(const char* data, std::size_t size);

// The notice: the columns of the status line blanked ("\r", spaces, "\r")
// when there is one, then its line.
void write_notice(const InterruptNotice& notice, Write write);

// The last line, its seconds `elapsed_ms` shown as "12.345": "\n" first when
// a line is open, in one write when it fits 1024 bytes.
void write_last_line(const InterruptLastLine& line, std::int64_t elapsed_ms, Write write);

// The watch (interrupt_watch.h): whether one lives, and the first signal it
// noted.
bool watched();
void set_watched(bool on);
void forget_watched_signal();
void note_watched_signal(int signal_number);

}  // namespace qor::interrupt_handlers
