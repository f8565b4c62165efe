// Lending the port: the action runs with the reader paused and the keyboard
// held back, requests coalesce, and the exit key asks the action to give up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "support/keys.h"
#include "support/terminal_fixture.h"

namespace qor {
namespace {

using namespace std::chrono_literals;
using testing::console_keys;
using testing::CTRL_R;
using testing::MENU_KEY;

// A console whose next write waits until the test lets it go: the reader is
// then busy between two reads.
class HeldConsole : public testing::FakeConsole {
 public:
  void write(std::u32string_view text) override {
    std::unique_lock lock(mutex_);
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    lock.unlock();
    FakeConsole::write(text);
  }
  bool wait_until_held() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [this] { return held_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

class PortLoanTest : public testing::TerminalFixture {
 protected:
  // Waits up to a few seconds for the message to appear n times.
  bool says(const std::string& text, std::size_t n = 1) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    do {
      std::size_t found = 0;
      const std::string all = message_text();
      for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++found;
      if (found >= n) return true;
      std::this_thread::sleep_for(2ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
};

TEST_F(PortLoanTest, TheActionHasThePortAloneAndRequestsMadeMeanwhileRunItOnceMore) {
  make_stopped(EolMode::crlf, {"default"});
  std::atomic<int> runs{0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Bytes got;
  terminal->set_port_loan({[&](std::stop_token) {
                             if (++runs == 1) {
                               // The reader is paused: what comes now is the action's.
                               port.reply({'h', 'i'});
                               got = port.read(16);
                               released.wait();
                             }
                           },
                           "again"});
  start();
  console->type(console_keys(MENU_KEY + CTRL_R));
  while (runs == 0) std::this_thread::sleep_for(1ms);
  terminal->request_port_loan();
  terminal->request_port_loan();
  release.set_value();
  ASSERT_TRUE(says("--- terminal resumed ---\n", 2)) << message_text();
  console->type(U"x");
  leave();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(got, (Bytes{'h', 'i'}));
  EXPECT_EQ(port.writes_hex(), "78");
}

// Pausing cancels the reader's read again and again until the reader ends;
// a reader busy showing data ends without reading, and the cancels it never
// took must not reach the borrower: its first read waits for the reply.
TEST_F(PortLoanTest, ACancelLeftFromPausingTheReaderDoesNotEndTheBorrowersFirstRead) {
  port.set_blocking(true);
  auto held = std::make_unique<HeldConsole>();
  HeldConsole& shown = *held;
  console = held.get();
  terminal = std::make_unique<SerialTerminal>(
      port, std::move(held), TerminalSettings{.filters = {"default"}}, messages());
  Bytes got;
  terminal->set_port_loan({[&](std::stop_token) {
                             port.reply({'h', 'i'});
                             got = port.read(16);
                           },
                           "again"});
  start();
  port.reply({'x'});
  ASSERT_TRUE(shown.wait_until_held());
  terminal->request_port_loan();
  while (port.cancels_so_far() == 0) std::this_thread::sleep_for(1ms);
  shown.release();
  ASSERT_TRUE(says("--- terminal resumed ---\n")) << message_text();
  leave();
  EXPECT_EQ(got, (Bytes{'h', 'i'}));
}

TEST_F(PortLoanTest, TheExitKeyStopsTheActionAndOtherKeysAreHeldBack) {
  make_stopped(EolMode::crlf, {"default"});
  std::atomic<bool> running{false}, gave_up{false};
  terminal->set_port_loan({[&](std::stop_token token) {
                             running = true;
                             std::mutex mutex;
                             std::condition_variable_any never;
                             std::unique_lock lock(mutex);
                             gave_up = !never.wait_for(lock, token, 10s, [] { return false; }) &&
                                       token.stop_requested();
                           },
                           "again"});
  start();
  terminal->request_port_loan();
  while (!running) std::this_thread::sleep_for(1ms);
  console->type(console_keys("ab" + MENU_KEY + CTRL_R));
  leave();
  EXPECT_TRUE(gave_up);
  EXPECT_EQ(port.writes_hex(), "");
  EXPECT_EQ(message_text().find("--- terminal resumed ---"), std::string::npos);
}

TEST_F(PortLoanTest, HelpHasTheLineOnlyWithALoan) {
  make_stopped(EolMode::crlf, {"default"});
  EXPECT_EQ(terminal->get_help_text().find("Ctrl+R"), std::string::npos);
  terminal->set_port_loan({[](std::stop_token) {}, "Upload the program file again"});
  EXPECT_NE(terminal->get_help_text().find("---    Ctrl+R  Upload the program file again\n"),
            std::string::npos);
}

}  // namespace
}  // namespace qor
