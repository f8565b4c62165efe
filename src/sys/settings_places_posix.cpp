// The settings' places on POSIX systems: the XDG base directory rule for the
// user's file.
#include <cstdlib>
#include <system_error>

#include "sys/settings_places.h"

namespace qor {
namespace {

// A variable that names a folder: set to an absolute path. The XDG rule
// treats an empty one as unset and ignores a relative one, which would name
// a folder under wherever the program is run.
const char* folder_variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::filesystem::path(value).is_absolute() ? value : nullptr;
}

}  // namespace

SettingsPlaces system_settings_places() {
  SettingsPlaces places;
  if (const char* config = folder_variable("XDG_CONFIG_HOME"))
    places.user_file = std::filesystem::path(config) / "qor-uploader" / "config.toml";
  else if (const char* home = folder_variable("HOME"))
    places.user_file = std::filesystem::path(home) / ".config" / "qor-uploader" / "config.toml";
  std::error_code error;
  places.start_folder = std::filesystem::current_path(error);
  if (error) places.start_folder.clear();
  return places;
}

}  // namespace qor
