/*
 * Opens a pseudo-terminal pair and plays the user on its master side, while the slave side is the
 * program's console. The slave's attributes are saved at construction, before a program can change
 * them, and restored() compares against them later. Output collects in seen_ whenever drain()
 * runs, which the typing and text-waiting calls do first.
 */
#include "support/console_pty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <thread>

namespace qor::testing {

ConsolePty::ConsolePty() {
  // EXPECT and not ASSERT, since a constructor cannot use the return that ASSERT makes.
  EXPECT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::tcgetattr(slave_, &original_);
}

ConsolePty::~ConsolePty() {
  ::close(master_);
  ::close(slave_);
}

void ConsolePty::type(std::string_view keys) {
  drain();
  EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

void ConsolePty::drain() {
  char buffer[4096];
  // The master is non-blocking, so read() gives -1 once nothing is left and the loop ends instead
  // of hanging.
  for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;) seen_.append(buffer, static_cast<std::size_t>(n));
}

const std::string& ConsolePty::seen() {
  drain();
  return seen_;
}

bool ConsolePty::wait_for(std::string_view text, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // The text is looked for before the clock, so even a zero timeout gets one look, and text seen
  // earlier matches at once.
  while (seen().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool ConsolePty::wait_raw(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    termios now{};
    ::tcgetattr(slave_, &now);
    if (!(now.c_lflag & ICANON) && !(now.c_lflag & ECHO)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool ConsolePty::restored() const {
  termios now{};
  ::tcgetattr(slave_, &now);
  return now.c_iflag == original_.c_iflag && now.c_oflag == original_.c_oflag &&
         now.c_cflag == original_.c_cflag && now.c_lflag == original_.c_lflag &&
         now.c_cc[VMIN] == original_.c_cc[VMIN] && now.c_cc[VTIME] == original_.c_cc[VTIME];
}

}  // namespace qor::testing
