#include "upload/progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/fake_env.h"

namespace qor {
namespace {

using namespace std::chrono_literals;

struct ProgressTest : ::testing::Test {
  std::ostringstream err;
  testing::FakeEnv env;
  Env::Clock::time_point& t = env.time;
  ProgressDisplay display() { return ProgressDisplay{.stream = &err}; }
  std::string take() {
    std::string s = err.str();
    err.str("");
    return s;
  }
};

TEST_F(ProgressTest, DrawsAtMostOncePerIntervalAndErasesAtTheEnd) {
  Progress p(display(), env, 1000);
  t += 100ms;
  p.advance(100);
  EXPECT_EQ(take(), "");  // shorter uploads show nothing
  t += 150ms;
  p.advance(150);
  EXPECT_EQ(take(), "\r250/1000 bytes  25%  1000 bytes/s\r");
  t += 100ms;
  p.advance(50);
  EXPECT_EQ(take(), "");
  t += 150ms;
  p.advance(600);
  EXPECT_EQ(take(), "\r900/1000 bytes  90%  1800 bytes/s\r");
  p.finish();
  EXPECT_EQ(take(), "\r" + std::string(33, ' ') + "\r");
  t += 1s;
  p.advance(100);
  EXPECT_EQ(take(), "");
}

TEST_F(ProgressTest, HiddenLineReturnsAtOnceAndShorterTextIsPadded) {
  Progress p(display(), env, 100000);
  t += 1s;
  p.advance(99999);
  EXPECT_EQ(take(), "\r99999/100000 bytes  99%  99999 bytes/s\r");
  p.hide();
  EXPECT_EQ(take(), "\r" + std::string(38, ' ') + "\r");
  p.hide();
  EXPECT_EQ(take(), "");
  t += 10ms;  // within the interval, but the line is not on screen
  p.advance(1);
  EXPECT_EQ(take(), "\r100000/100000 bytes  100%  99009 bytes/s\r");
}

TEST_F(ProgressTest, CountNeverRunsAheadOfTheLine) {
  // A port that buffers takes all bytes at once; the line carries 100 a second.
  Progress p(display(), env, 1000, 100.0);
  p.advance(1000);
  t += 1s;
  p.refresh();
  EXPECT_EQ(take(), "\r100/1000 bytes  10%  100 bytes/s\r");
  t += 9s;
  p.refresh();
  EXPECT_EQ(take(), "\r1000/1000 bytes  100%  100 bytes/s\r");
  t += 1s;
  p.refresh();
  EXPECT_EQ(take(), "\r1000/1000 bytes  100%  90 bytes/s \r");
}

TEST_F(ProgressTest, NoStreamShowsNothing) {
  ProgressDisplay d = display();
  d.stream = nullptr;
  Progress p(d, env, 10);
  t += 1s;
  p.advance(10);
  p.finish();
  EXPECT_EQ(err.str(), "");
}

// An interrupt can come at any moment of a redraw: whenever a byte of the
// line reaches the screen, the interrupt notice must already know to blank
// at least as many columns as the line then takes up.
TEST_F(ProgressTest, InterruptNoticeCoversTheLineBeforeItIsWritten) {
  struct WatchedBuf : std::stringbuf {
    InterruptNotice* notice = nullptr;
    std::vector<std::size_t> columns;  // what the notice would blank, per write
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      columns.push_back(notice->columns());
      return std::stringbuf::xsputn(s, n);
    }
    int_type overflow(int_type c) override {
      columns.push_back(notice->columns());
      return std::stringbuf::overflow(c);
    }
  };
  InterruptNotice notice(UPLOAD_INTERRUPTED);
  WatchedBuf buf;
  buf.notice = &notice;
  std::ostream stream(&buf);
  Progress p(ProgressDisplay{.stream = &stream, .interrupt = &notice}, env, 100000);
  const auto drawn = [&](std::size_t at_least) {
    for (std::size_t c : buf.columns) EXPECT_GE(c, at_least);
    EXPECT_FALSE(buf.columns.empty());
    buf.columns.clear();
  };
  t += 1s;
  p.advance(99999);  // the first line: nothing was on screen before
  drawn(std::string("99999/100000 bytes  99%  99999 bytes/s").size());
  EXPECT_EQ(notice.columns(), 38u);
  t += 9999s;
  p.advance(1);  // a shorter line over a longer one
  drawn(38);
  EXPECT_EQ(notice.columns(), std::string("100000/100000 bytes  100%  10 bytes/s").size());
  p.hide();
  drawn(37);
  EXPECT_EQ(notice.columns(), 0u);
}

TEST(ProgressDisplayTest, OnlyOnATerminalAndNotOverTheTokenEcho) {
  std::ostringstream err;
  struct Case {
    bool err_tty, out_tty;
    int verbose;
    bool shown;
  };
  for (const Case& c :
       {Case{true, true, 0, true}, Case{true, true, 1, true}, Case{true, true, 2, false},
        Case{true, false, 2, true}, Case{false, true, 0, false}, Case{false, false, 0, false}})
    EXPECT_EQ(progress_display(c.err_tty, c.out_tty, c.verbose, err).stream != nullptr, c.shown)
        << c.err_tty << c.out_tty << c.verbose;
}

}  // namespace
}  // namespace qor
