// Where a run looks for its settings files (settings/settings.h reads them, and
// sys/settings_file_text.h says whether one found there may be trusted).
// Finding the places only reads the environment and the current folder:
// nothing is opened or created.
#pragma once

#include <filesystem>

namespace qor {

struct SettingsPlaces {
  // The user's file: $XDG_CONFIG_HOME/qor-uploader/config.toml, else
  // ~/.config/qor-uploader/config.toml (a relative XDG_CONFIG_HOME is no
  // place, as the base directory rule says); on Windows
  // %APPDATA%\qor-uploader\config.toml. Empty when the environment names no
  // such place.
  std::filesystem::path user_file;
  // The project file (qor-uploader.toml) is looked for in this folder, then
  // in each of its parents. Empty: none is looked for.
  std::filesystem::path start_folder;
};

// The places of this process: its environment and its current folder.
SettingsPlaces system_settings_places();

}  // namespace qor
