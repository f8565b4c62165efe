// Where a run looks for its settings files (cli/settings.h reads them), and
// whether a project file found on the way up from the current folder may be
// trusted. Finding the places only reads the environment and the current
// folder: nothing is opened or created.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qor {

struct SettingsPlaces {
  // The user's file: $XDG_CONFIG_HOME/qor-uploader/config.toml, else
  // ~/.config/qor-uploader/config.toml; on Windows
  // %APPDATA%\qor-uploader\config.toml. Empty when the environment names no
  // such place.
  std::filesystem::path user_file;
  // The project file (qor-uploader.toml) is looked for in this folder, then
  // in each of its parents. Empty: none is looked for.
  std::filesystem::path start_folder;
};

// The places of this process: its environment and its current folder.
SettingsPlaces system_settings_places();

// Why `file`, a project file found by walking up, must not be used: it is
// owned by neither this user nor root, or it or its folder may be written by
// its group or by others (a file planted in a shared folder such as /tmp
// could otherwise choose the device or the files written). nullopt: it may be
// used. On Windows nothing is checked and this is always nullopt.
std::optional<std::string> untrusted_reason(const std::filesystem::path& file);

}  // namespace qor
