// The re-upload's environment gives up its sleeps on a stop and is the
// run's own in everything else: the status line an upload draws on and the
// places settings are looked for come from the Env it stands for.
#include "ports/abandonable.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <string_view>

#include "support/fake_env.h"

namespace qor {
namespace {

class NoLine : public StatusLine {
 public:
  void show(std::string_view) override {}
  void hide() override {}
};

TEST(AbandonableEnv, IsTheRunsEnvButForItsSleep) {
  NoLine line;
  struct LinedEnv : testing::FakeEnv {
    StatusLine* line = nullptr;
    StatusLine* status_line() override { return line; }
  } lined;
  lined.line = &line;
  lined.places.user_file = "/home/someone/.config/qor-uploader/config.toml";
  lined.places.start_folder = "/work/project";
  std::stop_source stop;
  AbandonableEnv env(lined, stop.get_token());

  EXPECT_EQ(env.status_line(), &line);
  EXPECT_EQ(env.settings_places().user_file, lined.places.user_file);
  EXPECT_EQ(env.settings_places().start_folder, lined.places.start_folder);
  EXPECT_FALSE(env.is_terminal(StdStream::input));
  stop.request_stop();
  EXPECT_THROW(env.sleep_for(std::chrono::hours(1)), Abandoned);
}

}  // namespace
}  // namespace qor
