// The headless console's keyboard: nothing to read, only a cancel to wait
// for, which is not lost when it comes before the wait.
#include "console/headless_console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace qor {
namespace {

using namespace std::chrono_literals;

TEST(HeadlessConsole, ACancelBeforeTheWaitEndsTheNextWaitAtOnce) {
  HeadlessConsole console(-1);
  console.cancel();
  auto key = std::async(std::launch::async, [&] { return console.getkey(); });
  ASSERT_EQ(key.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(key.get().has_value());

  // And one during the wait wakes it.
  auto waiting = std::async(std::launch::async, [&] { return console.getkey(); });
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  console.cancel();
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(waiting.get().has_value());
}

}  // namespace
}  // namespace qor
