// The POSIX console on a real pseudo-terminal: a child process runs with the
// pty's slave side as its standard input while the parent watches the
// terminal attributes and types keys on the master side.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "console/console.h"

namespace qor {
namespace {

// Compares the four flag words and the two read-timing entries of c_cc; speeds and the other
// control characters do not count.
bool same_attributes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// Parent and child share a pty and two pipes that keep them in lockstep: the child reports a
// letter through step() and blocks, the parent takes it with await_step(), inspects the terminal,
// then calls go(). wait_child() reaps the child and leaves the fixture ready for another
// start_child().
class PtyConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(pipe(to_parent_), 0);
    ASSERT_EQ(pipe(to_child_), 0);
    ASSERT_EQ(tcgetattr(slave_, &original_), 0);
    // The later checks need a terminal that starts in canonical mode with echo; one already raw
    // would pass them unchanged.
    ASSERT_TRUE(original_.c_lflag & ICANON);
    ASSERT_TRUE(original_.c_lflag & ECHO);
  }

  void TearDown() override {
    // Positive only while a child is unreaped, as after a failed assertion. The guard also keeps
    // -1 away from kill(), where it means every process the caller may signal.
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    for (int fd : {master_, slave_, to_parent_[0], to_parent_[1], to_child_[0], to_child_[1]})
      close(fd);
  }

  // Runs `body` in a child whose standard input is the pty's slave side.
  void start_child(const std::function<int()>& body) {
    // The child inherits copies of unflushed stdio buffers, and its exit() would print them a
    // second time.
    std::fflush(nullptr);
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      dup2(slave_, STDIN_FILENO);
      close(master_);
      // Stays 99 when body throws, a value no body here returns itself.
      int status = 99;
      try {
        status = body();
      } catch (...) {
      }
      std::exit(status);  // exit, not _exit: the exit hook is part of the test
    }
  }

  // Child side: tell the parent a step is done, wait for its go-ahead.
  void step(char what) {
    [[maybe_unused]] auto n = write(to_parent_[1], &what, 1);
    char go;
    n = read(to_child_[0], &go, 1);
  }

  // Parent side: wait for the child's step.
  char await_step() {
    char what = 0;
    EXPECT_EQ(read(to_parent_[0], &what, 1), 1);
    return what;
  }
  void go() { ASSERT_EQ(write(to_child_[1], "g", 1), 1); }

  // Reads through the parent's own slave descriptor, which names the same terminal the child
  // changes and keeps it open after the child is gone.
  termios current() {
    termios now{};
    EXPECT_EQ(tcgetattr(slave_, &now), 0);
    return now;
  }

  int wait_child() {
    int status = 0;
    EXPECT_EQ(waitpid(child_, &status, 0), child_);
    // Tells TearDown there is nothing left to kill; the reaped pid may already belong to another
    // process.
    child_ = -1;
    return status;
  }

  int master_ = -1, slave_ = -1;
  int to_parent_[2] = {-1, -1}, to_child_[2] = {-1, -1};
  termios original_{};
  pid_t child_ = -1;
};

TEST_F(PtyConsole, RawModeScopeAndRestoreAtExit) {
  start_child([this] {
    auto console = make_console();
    console->setup();
    step('r');
    {
      ConsoleScope scope(*console);
      step('n');
    }
    step('r');
    console.release();  // no destructor: the exit hook must restore
    return 0;
  });

  ASSERT_EQ(await_step(), 'r');
  termios raw = current();
  EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  // Ctrl+S and Ctrl+Q reach the board: IXON is off while raw.
  EXPECT_FALSE(raw.c_iflag & IXON);
  // OR-ing IXON into both sides masks that bit, so equality means no other input flag moved; the
  // local flags below are compared the same way with three bits masked.
  EXPECT_EQ(raw.c_iflag | IXON, original_.c_iflag | IXON);
  EXPECT_EQ(raw.c_oflag, original_.c_oflag);
  EXPECT_EQ(raw.c_cflag, original_.c_cflag);
  EXPECT_EQ(raw.c_lflag | ICANON | ECHO | ISIG, original_.c_lflag | ICANON | ECHO | ISIG);
  go();

  ASSERT_EQ(await_step(), 'n');
  EXPECT_TRUE(same_attributes(current(), original_));
  go();

  ASSERT_EQ(await_step(), 'r');
  EXPECT_FALSE(current().c_lflag & ICANON);
  go();

  const int status = wait_child();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(same_attributes(current(), original_));
}

TEST_F(PtyConsole, ScopeRestoresRawModeWhenAnExceptionLeavesIt) {
  start_child([this] {
    auto console = make_console();
    console->setup();
    try {
      ConsoleScope scope(*console);
      throw std::runtime_error("leaving");
    } catch (const std::runtime_error&) {
      // Unwinding has destroyed scope before this handler runs, so the parent sees the mode its
      // destructor left.
      step('r');
      return 0;
    }
    return 1;
  });
  ASSERT_EQ(await_step(), 'r');
  EXPECT_FALSE(current().c_lflag & ICANON);
  go();
  EXPECT_EQ(WEXITSTATUS(wait_child()), 0);
}

TEST_F(PtyConsole, TerminationSignalsRestoreAndKeepTheirStatus) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    start_child([this] {
      auto console = make_console();
      console->setup();
      step('r');
      for (;;) pause();
      return 1;
    });
    ASSERT_EQ(await_step(), 'r');
    ASSERT_FALSE(current().c_lflag & ECHO);
    ASSERT_EQ(kill(child_, sig), 0);
    const int status = wait_child();
    // The child must die of the signal itself: a handler that restored the terminal and then
    // called exit() would fail here.
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(same_attributes(current(), original_)) << sig;
  }
}

TEST_F(PtyConsole, KeysAreDecodedAndDelBecomesBackspace) {
  start_child([this] {
    auto console = make_console();
    console->setup();
    step('r');
    // The terminal's input flags still turn Enter (CR) into LF.
    const char32_t expected[] = {U'a', U'\b', U'\xe9', U'\x20ac', U'\n'};
    for (char32_t want : expected) {
      const auto key = console->getkey();
      // 10 marks a wrong or missing key, 11 an accepted 0xFF; a ConsoleError inside this loop
      // escapes the body and gives 99.
      if (!key || *key != want) return 10;
    }
    try {
      console->getkey();  // 0xFF is not UTF-8
    } catch (const ConsoleError&) {
      return 0;
    }
    return 11;
  });
  ASSERT_EQ(await_step(), 'r');
  go();
  // Typed after the child reports raw mode, since canonical mode would by default take 0x7f as
  // erase. c3 a9 decodes to U+00E9 and e2 82 ac to U+20AC.
  const char typed[] = "a\x7f\xc3\xa9\xe2\x82\xac\r\xff";
  ASSERT_EQ(write(master_, typed, sizeof typed - 1), static_cast<ssize_t>(sizeof typed - 1));
  const int status = wait_child();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PtyConsole, CancelWakesABlockedGetkey) {
  start_child([] {
    auto console = make_console();
    console->setup();
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      console->cancel();
    });
    const auto key = console->getkey();  // nothing typed: only cancel ends it
    canceller.join();
    return key.has_value() ? 1 : 0;
  });
  EXPECT_EQ(WEXITSTATUS(wait_child()), 0);
}

TEST_F(PtyConsole, StandardInputThatIsNoTerminalIsRefused) {
  start_child([this] {
    dup2(to_child_[0], STDIN_FILENO);  // a pipe
    try {
      make_console();
    } catch (const NotATerminal& e) {
      return std::string(e.what()) ==
                     "Error: standard input is not a terminal; the terminal needs one"
                 ? 0
                 : 2;
    }
    return 1;
  });
  EXPECT_EQ(WEXITSTATUS(wait_child()), 0);
}

TEST(ConsoleBase, WritesTextAsUtf8AndBytesUnchanged) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    ConsoleBase console(fds[1], fds[1]);
    console.write(U"a\xe9\x20ac\n");
    const std::uint8_t raw[] = {0x1b, 0xff, 0x00};
    console.write_bytes(raw);
    EXPECT_FALSE(console.getkey().has_value());
  }
  // read() returns 0 only once no write end is open; otherwise the loop below would block after
  // the last byte.
  close(fds[1]);
  std::string got;
  char buf[64];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  // The explicit length keeps the final zero byte: 1 + 2 + 3 + 1 bytes of text and 3 raw ones make
  // 10.
  EXPECT_EQ(got, std::string("a\xc3\xa9\xe2\x82\xac\n\x1b\xff\x00", 10));
}

}  // namespace
}  // namespace qor
