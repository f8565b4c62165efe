// A SerialTerminal over a fake port (blocking reads, as a real line) and a
// fake console, with the menu's lines and messages in memory.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <chrono>
#include <vector>

#include "support/fake_console.h"
#include "support/fake_port.h"
#include "support/keys.h"
#include "terminal/serial_terminal.h"

namespace qor::testing {

// A string buffer that the terminal's two threads may write at once.
class LockedStringBuf : public std::stringbuf {
 public:
  std::string text() const {
    std::lock_guard lock(mutex_);  // recursive: xsputn may call overflow
    return str();
  }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard lock(mutex_);
    return std::stringbuf::xsputn(s, n);
  }
  int_type overflow(int_type c) override {
    std::lock_guard lock(mutex_);
    return std::stringbuf::overflow(c);
  }

 private:
  mutable std::recursive_mutex mutex_;
};

class TerminalFixture : public ::testing::Test {
 protected:
  // The terminal, not started.
  void make_stopped(TerminalSettings settings) {
    port.set_blocking(true);
    auto fake = std::make_unique<FakeConsole>();
    console = fake.get();
    terminal = std::make_unique<SerialTerminal>(port, std::move(fake), std::move(settings),
                                                messages_);
  }
  void make_stopped(EolMode eol, std::vector<std::string> filters, bool echo = false) {
    make_stopped(TerminalSettings{.echo = echo, .filters = std::move(filters), .eol = eol});
  }
  // The terminal, started.
  void make(EolMode eol, std::vector<std::string> filters, bool echo = false) {
    make_stopped(eol, std::move(filters), echo);
    start();
  }
  void start() {
    if (!started_) terminal->start();
    started_ = true;
  }
  // The lines the menu's prompts will read, in order.
  void answer_lines(const std::vector<std::string>& lines) { console->answer_lines(lines); }
  // Presses the exit key and waits for both threads.
  void leave() {
    start();
    console->type(console_keys(EXIT_KEY));
    terminal->join(true);
    terminal->join();
  }

  std::ostream& messages() { return messages_; }
  std::string message_text() const { return buffer_.text(); }
  // Waits (a few seconds at most) until the messages hold `text`.
  bool wait_for_message(std::string_view text) const {
    for (int i = 0; i < 5000; ++i) {
      if (message_text().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  FakePort port;
  FakeConsole* console = nullptr;
  std::unique_ptr<SerialTerminal> terminal;

 private:
  LockedStringBuf buffer_;
  std::ostream messages_{&buffer_};
  bool started_ = false;
};

}  // namespace qor::testing
