// A settings file's text, read from one opening of the file: the descriptor
// that is checked (a regular file, not too large, and for a file found in a
// place, who may have written it) is the one that is read, so a name that is
// switched to another file in between changes nothing.
//
// A FIFO or a device is refused without being read, and on POSIX without
// being opened (opening a serial port can reset the board on it); opening
// never waits. So is a file larger than SETTINGS_FILE_LIMIT. On Windows only what a
// handle can tell is checked (a disk file, its size); who may write it is
// not (the folders a program is run from are the user's own there, and ACLs
// do not map to the POSIX checks).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace qor {

inline constexpr std::size_t SETTINGS_FILE_LIMIT = std::size_t{1} << 20;

enum class SettingsTrust {
  any_owner,  // named by the user (--config): read whoever owns it
  // Found in a place (the user's file, a project file): used only when
  // nobody but this user or root can have written it.
  owner_checked,
};

struct SettingsText {
  std::string text;
  // Why the file could not be read ("it is a folder", the system's reason),
  // or why it must not be used ("its folder is writable by others"); at most
  // one of the two is set, and then `text` is empty.
  std::optional<std::string> fault;
  std::optional<std::string> untrusted;
};

// On POSIX, with owner_checked: the file, a link to it, its folder and each
// folder above it up to the user's home or the root are owned by this user
// or root; none of them may be written by others, nor by a group with a
// member besides its owner (a group of the owner's own, as a umask of 002
// gives, is fine); a folder above the file's own may be writable by all when
// its sticky bit keeps others from moving what it holds (/tmp). The folders
// of a link's target are held to the same rule.
SettingsText read_settings_text(const std::filesystem::path& file, SettingsTrust trust);

// What a read of up to one byte past the limit gave: `length` bytes of
// `text`, or the fault of a file larger than the limit. For the platforms'
// read_settings_text().
inline SettingsText settings_text_read(std::string text, std::size_t length) {
  SettingsText result;
  if (length > SETTINGS_FILE_LIMIT) {
    result.fault = "it is larger than 1 MiB";
    return result;
  }
  text.resize(length);
  result.text = std::move(text);
  return result;
}

}  // namespace qor
