// The settings' places on POSIX systems: the XDG base directory rule for the
// user's file, the owner and mode bits for a project file's trust.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "port/settings_places.h"

namespace qor {
namespace {

// A variable that is set and not empty; the XDG rule treats an empty one as
// unset.
const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

SettingsPlaces system_settings_places() {
  SettingsPlaces places;
  if (const char* config = variable("XDG_CONFIG_HOME"))
    places.user_file = std::filesystem::path(config) / "qor-uploader" / "config.toml";
  else if (const char* home = variable("HOME"))
    places.user_file = std::filesystem::path(home) / ".config" / "qor-uploader" / "config.toml";
  std::error_code error;
  places.start_folder = std::filesystem::current_path(error);
  if (error) places.start_folder.clear();
  return places;
}

std::optional<std::string> untrusted_reason(const std::filesystem::path& file) {
  struct stat file_stat {};
  if (::stat(file.c_str(), &file_stat) != 0)
    return std::error_code(errno, std::generic_category()).message();
  if (!S_ISREG(file_stat.st_mode)) return "it is not a regular file";
  if (file_stat.st_uid != ::geteuid() && file_stat.st_uid != 0)
    return "it is owned by another user";
  if ((file_stat.st_mode & S_IWOTH) != 0) return "it is writable by others";
  if ((file_stat.st_mode & S_IWGRP) != 0) return "it is writable by its group";
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  struct stat folder_stat {};
  if (::stat(folder.c_str(), &folder_stat) != 0)
    return std::error_code(errno, std::generic_category()).message();
  if ((folder_stat.st_mode & S_IWOTH) != 0) return "its folder is writable by others";
  if ((folder_stat.st_mode & S_IWGRP) != 0) return "its folder is writable by its group";
  return std::nullopt;
}

}  // namespace qor
