#include "settings/setting_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "cmdline/option_table.h"
#include "run/options.h"

namespace qor {
namespace {

// A row whose key names no option would quietly leave that option's own
// rule (its type, its check, command-line only) to the default.
TEST(SettingKeys, EveryRowNamesOneOptionOfTheTable) {
  const auto table = option_table();
  std::set<std::string> seen;
  for (const SettingKey& row : setting_keys()) {
    EXPECT_TRUE(seen.insert(std::string(row.key)).second) << row.key << " has two rows";
    const bool named = std::any_of(table.begin(), table.end(), [&](const OptionSpec& option) {
      return option.kind != OptionKind::Positional && option.long_name == row.key;
    });
    EXPECT_TRUE(named) << row.key << " is no option's long name";
  }
}

}  // namespace
}  // namespace qor
