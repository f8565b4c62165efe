#include "settings/setting_keys.h"

#include <algorithm>
#include <vector>

#include "run/options.h"

namespace qor {

const std::vector<SettingKey>& setting_keys() {
  using T = SettingType;
  static const std::vector<SettingKey> keys{
      {"baudrate", T::integer},
      {"device", T::strings},
      {"list", T::command_line_only},
      {"wait", T::number},
      {"address", T::automatic, check_valid_address},
      {"length", T::integer},
      {"mode", T::automatic, check_known_mode},
      {"reply-gap", T::integer},
      {"retries", T::integer},
      // The choice of the files themselves, and the display of them.
      {"profile", T::command_line_only},
      {"config", T::command_line_only},
      {"no-config", T::command_line_only},
      {"show-config", T::command_line_only},
      {"encoding", T::automatic, check_known_encoding},
      {"filter", T::strings, check_known_filter},
      {"exit-char", T::integer},
      {"menu-char", T::integer},
      {"expect", T::strings},
      {"fail", T::strings},
      {"send", T::strings},
      {"timeout", T::number},
  };
  return keys;
}

const SettingKey& setting_key(std::string_view key) {
  static const SettingKey AUTOMATIC{};
  const std::vector<SettingKey>& keys = setting_keys();
  auto found =
      std::find_if(keys.begin(), keys.end(), [&](const SettingKey& row) { return row.key == key; });
  return found == keys.end() ? AUTOMATIC : *found;
}

}  // namespace qor
