// A settings file's text on POSIX systems: lstat() and stat() for the link
// and the folders, one open(O_NONBLOCK) whose fstat() decides the rest, and
// read() from that same descriptor.
#include <fcntl.h>
#include <fmt/format.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <vector>

#include "sys/settings_file_text.h"

namespace qor {
namespace {

std::string system_reason(int error_number) {
  return std::generic_category().message(error_number);
}

bool user_or_root(uid_t uid) { return uid == ::geteuid() || uid == 0; }

// The account `uid`'s entry, or nullopt.
std::optional<std::pair<std::string, std::filesystem::path>> account(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return std::nullopt;
  return std::pair{std::string(entry.pw_name), std::filesystem::path(entry.pw_dir)};
}

// Whether group `gid` holds nobody but `owner`: no other member listed in
// the group database, and no other account with it as its primary group
// (the private group that a umask of 002 is meant for).
bool group_of_owner_alone(gid_t gid, uid_t owner) {
  const auto owner_account = account(owner);
  if (!owner_account) return false;
  std::vector<char> buffer(65536);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return false;
  for (char** member = entry.gr_mem; *member != nullptr; ++member)
    if (owner_account->first != *member) return false;
  // getpwent() walks one shared cursor; the settings are read before any
  // thread of the run starts, and the lock keeps two readers apart anyway.
  static std::mutex walk;
  const std::lock_guard lock(walk);
  bool alone = true;
  ::setpwent();
  while (const passwd* other = ::getpwent())
    if (other->pw_gid == gid && other->pw_uid != owner) alone = false;
  ::endpwent();
  return alone;
}

// Why `what`, with the status `st`, may have been written by someone else;
// nullopt: it may not. `sticky_enough`: a folder whose sticky bit keeps
// others from moving what it holds may be writable by all.
std::optional<std::string> written_by_others(const struct stat& st, std::string_view what,
                                             bool sticky_enough) {
  if (!user_or_root(st.st_uid)) return fmt::format("{} owned by another user", what);
  if (sticky_enough && (st.st_mode & S_ISVTX) != 0) return std::nullopt;
  if ((st.st_mode & S_IWOTH) != 0) return fmt::format("{} writable by others", what);
  if ((st.st_mode & S_IWGRP) != 0 && !group_of_owner_alone(st.st_gid, st.st_uid))
    return fmt::format("{} writable by its group", what);
  return std::nullopt;
}

// The folder `folder` (canonical) and each one above it, up to the user's
// home or the root.
std::optional<std::string> folders_written_by_others(const std::filesystem::path& folder) {
  const auto user = account(::geteuid());
  for (std::filesystem::path at = folder;; at = at.parent_path()) {
    struct stat st {};
    if (::stat(at.c_str(), &st) != 0)
      return fmt::format("{}: {}", at.string(), system_reason(errno));
    const bool own = at == folder;
    if (auto reason = written_by_others(st,
                                        own ? std::string("its folder is")
                                            : fmt::format("the folder {} above it is", at.string()),
                                        !own))
      return reason;
    if ((user && at == user->second) || at == at.parent_path()) return std::nullopt;
  }
}

// `placed`: the file in its canonical folder.
std::optional<std::string> place_written_by_others(const std::filesystem::path& placed) {
  if (auto reason = folders_written_by_others(placed.parent_path())) return reason;
  struct stat link {};
  if (::lstat(placed.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::nullopt;
  if (!user_or_root(link.st_uid)) return "it is a link owned by another user";
  // The target's folders too: a link of the user's own into a folder that
  // others may write is as good as their file.
  std::error_code error;
  const std::filesystem::path target = std::filesystem::canonical(placed, error);
  if (error) return std::nullopt;  // dangling: the open says so
  return folders_written_by_others(target.parent_path());
}

// What is wrong with a file of status `st` for a settings file, or nullopt.
std::optional<std::string> kind_fault(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if (static_cast<std::size_t>(st.st_size) > SETTINGS_FILE_LIMIT) return "it is larger than 1 MiB";
  return std::nullopt;
}

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

SettingsText read_settings_text(const std::filesystem::path& name, SettingsTrust trust) {
  SettingsText result;
  std::filesystem::path file = name;
  if (trust == SettingsTrust::owner_checked) {
    // The file in its folder with every link on the way resolved: what is
    // checked is then what is opened, and no link on the way can be switched
    // in between.
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::canonical(std::filesystem::absolute(name, error).parent_path(), error);
    if (error) {
      result.fault = error.message();
      return result;
    }
    file = folder / name.filename();
    result.untrusted = place_written_by_others(file);
    if (result.untrusted) return result;
  }
  // A device is not even opened: opening a serial port can reset the board
  // on it. What was opened is looked at again below, as the name may have
  // been switched in between.
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) {
    result.fault = kind_fault(st);
    if (result.fault) return result;
  }
  // O_NONBLOCK: opening a FIFO would wait for a writer.
  const Descriptor opened{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (opened.fd < 0) {
    result.fault = system_reason(errno);
    return result;
  }
  if (::fstat(opened.fd, &st) != 0) {
    result.fault = system_reason(errno);
    return result;
  }
  result.fault = kind_fault(st);
  if (result.fault) return result;
  if (trust == SettingsTrust::owner_checked) {
    result.untrusted = written_by_others(st, "it is", false);
    if (result.untrusted) return result;
  }
  // Up to one byte past the limit: a file that grows while it is read is
  // refused all the same.
  std::string text(SETTINGS_FILE_LIMIT + 1, '\0');
  std::size_t length = 0;
  while (length < text.size()) {
    const ssize_t got = ::read(opened.fd, text.data() + length, text.size() - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result.fault = system_reason(errno);
      return result;
    }
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  return settings_text_read(std::move(text), length);
}

}  // namespace qor
