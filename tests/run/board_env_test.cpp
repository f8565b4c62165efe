// A board's environment in a run on several boards: its sleep gives up as
// soon as the run stops (Ctrl+C), rather than holding the board's thread for
// the rest of a reset pulse or a wait.
#include "run/board_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>
#include <stop_token>
#include <thread>

#include "support/fake_env.h"

namespace qor {
namespace {

using namespace std::chrono_literals;

TEST(BoardEnv, ASleepGivesUpWhenTheRunStops) {
  testing::FakeEnv run_env;
  std::ostringstream out, err;
  std::stop_source stop;
  BoardEnv env(run_env, out, err, stop.get_token());
  auto sleeping = std::async(std::launch::async, [&] {
    try {
      env.sleep_for(30s);
      return false;
    } catch (const Abandoned&) {
      return true;
    }
  });
  EXPECT_EQ(sleeping.wait_for(50ms), std::future_status::timeout);  // it sleeps
  stop.request_stop();
  ASSERT_EQ(sleeping.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(sleeping.get());
  // Once stopped, a sleep gives up at once.
  EXPECT_THROW(env.sleep_for(30s), Abandoned);
}

}  // namespace
}  // namespace qor
