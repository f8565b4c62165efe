// A settings file, whatever it holds: TOML or not, any keys, any values of
// any type, any bytes in its strings.
//
// Properties: reading it ends with the file's settings or with RunError 2,
// a one-line message that begins with the file's name ("fuzz.toml:" or
// "fuzz.toml: "); never another exception. Every setting it keeps names its
// line in that file.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_error.h"
#include "fuzz_check.h"
#include "run/options.h"
#include "settings/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::span<const qor::OptionSpec> table = qor::option_table();
  try {
    const qor::SettingsFile file = qor::parse_settings_text(text, "fuzz.toml", table);
    const auto check = [](const std::vector<qor::Setting>& settings) {
      for (const qor::Setting& setting : settings)
        FUZZ_CHECK(setting.origin.rfind("fuzz.toml:", 0) == 0 && !setting.key.empty());
    };
    check(file.defaults);
    for (const qor::SettingsProfile& profile : file.profiles) check(profile.settings);
  } catch (const qor::RunError& error) {
    const std::string message = error.what();
    FUZZ_CHECK(error.status() == 2);
    FUZZ_CHECK(message.rfind("fuzz.toml", 0) == 0);
    FUZZ_CHECK(message.find('\n') == std::string::npos);
  }
  return 0;
}
