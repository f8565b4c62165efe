// Where the user's settings file is looked for: the XDG base directory rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "sys/settings_places.h"

namespace qor {
namespace {

// Sets an environment variable for the scope, then puts back the old value.
struct ScopedVariable {
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
  ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SettingsPlaces, TheUsersFileFollowsTheBaseDirectoryRule) {
  struct Case {
    std::optional<std::string> config_home, home;
    std::filesystem::path user_file;
  };
  for (const Case& c : {
           Case{"/x/config", "/home/u", "/x/config/qor-uploader/config.toml"},
           Case{"", "/home/u", "/home/u/.config/qor-uploader/config.toml"},
           Case{std::nullopt, "/home/u", "/home/u/.config/qor-uploader/config.toml"},
           // Relative: not a place, whatever the current folder.
           Case{"config", "/home/u", "/home/u/.config/qor-uploader/config.toml"},
           Case{"./config", std::nullopt, ""},
           Case{std::nullopt, "home", ""},
       }) {
    SCOPED_TRACE(c.config_home.value_or("(unset)") + " " + c.home.value_or("(unset)"));
    const ScopedVariable config_home("XDG_CONFIG_HOME", c.config_home);
    const ScopedVariable home("HOME", c.home);
    EXPECT_EQ(system_settings_places().user_file, c.user_file);
  }
}

}  // namespace
}  // namespace qor
