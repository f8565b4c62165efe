// The settings' places on Windows: the user's file under %APPDATA%. A project
// file's owner and access rights are not checked (the folders a program is
// run from are the user's own there, and ACLs do not map to the POSIX
// checks), so every project file found is used.
#include <string>
#include <system_error>

#include "port/settings_places.h"
#include "port/windows_include.h"

namespace qor {

SettingsPlaces system_settings_places() {
  SettingsPlaces places;
  std::wstring appdata(32768, L'\0');
  const DWORD length =
      GetEnvironmentVariableW(L"APPDATA", appdata.data(), static_cast<DWORD>(appdata.size()));
  if (length > 0 && length < appdata.size()) {
    appdata.resize(length);
    places.user_file = std::filesystem::path(appdata) / L"qor-uploader" / L"config.toml";
  }
  std::error_code error;
  places.start_folder = std::filesystem::current_path(error);
  if (error) places.start_folder.clear();
  return places;
}

std::optional<std::string> untrusted_reason(const std::filesystem::path&) { return std::nullopt; }

}  // namespace qor
