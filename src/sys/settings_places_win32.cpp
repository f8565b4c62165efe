// The settings' places on Windows: the user's file under %APPDATA%, when it
// names an absolute folder.
#include <string>
#include <system_error>

#include "base/windows_include.h"
#include "sys/settings_places.h"

namespace qor {

SettingsPlaces system_settings_places() {
  SettingsPlaces places;
  std::wstring appdata(32768, L'\0');
  const DWORD length =
      GetEnvironmentVariableW(L"APPDATA", appdata.data(), static_cast<DWORD>(appdata.size()));
  const bool set = length > 0 && length < appdata.size();
  appdata.resize(set ? length : 0);
  if (set && std::filesystem::path(appdata).is_absolute())
    places.user_file = std::filesystem::path(appdata) / L"qor-uploader" / L"config.toml";
  std::error_code error;
  places.start_folder = std::filesystem::current_path(error);
  if (error) places.start_folder.clear();
  return places;
}

}  // namespace qor
