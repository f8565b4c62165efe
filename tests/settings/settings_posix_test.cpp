// A settings file found in a place (the user's, a project's) that someone
// else could have planted or changed is refused; one named with --config is
// read all the same. Other users are played by the nobody account, which
// needs root to hand files to; without it those cases are skipped.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "base/run_error.h"
#include "settings/settings.h"
#include "support/temp_folder.h"

namespace qor {
namespace {

using Args = std::vector<std::string>;

constexpr uid_t NOBODY = 65534;

// A group with a member besides this user: nobody's, which nobody has as
// its primary group.
constexpr gid_t SHARED_GROUP = 65534;

// The message of the refusal resolve_settings(args) gives, or nullopt.
std::optional<std::string> refusal(const Args& args, const SettingsPlaces& places) {
  try {
    resolve_settings(read_command_line(args), places);
    return std::nullopt;
  } catch (const RunError& error) {
    EXPECT_EQ(error.status(), 2);
    return std::string(error.what());
  }
}

std::string not_used(const std::filesystem::path& file, const std::string& reason) {
  return file.string() + ": not used: " + reason + "; read it with --config " + file.string() +
         " if it is yours, or run with --no-config";
}

TEST(ProjectFileTrust, WritableByOthersIsRefusedWithTheWayOut) {
  TempFolder folder("qor-trust-");
  const auto file = folder.path / "qor-uploader.toml";
  write_whole(file, "[defaults]\ndevice = \"/dev/planted\"\n");
  const SettingsPlaces places{{}, folder.path / "sub"};
  std::filesystem::create_directories(places.start_folder);
  const bool root = ::geteuid() == 0;
  if (root) {
    ::chown(folder.path.c_str(), 0, SHARED_GROUP);
    ::chown(file.c_str(), 0, SHARED_GROUP);
  }
  struct Case {
    mode_t folder_mode, file_mode;
    const char* reason;
  };
  for (const Case& c : {Case{0777, 0644, "its folder is writable by others"},
                        Case{0775, 0644, "its folder is writable by its group"},
                        Case{0755, 0666, "it is writable by others"},
                        Case{0755, 0664, "it is writable by its group"}}) {
    SCOPED_TRACE(c.reason);
    // A group of this user's own may write; a shared one needs root to give.
    if (!root && ((c.folder_mode | c.file_mode) & S_IWOTH) == 0) continue;
    ::chmod(folder.path.c_str(), c.folder_mode);
    ::chmod(file.c_str(), c.file_mode);
    EXPECT_EQ(refusal({}, places), not_used(file, c.reason));
    EXPECT_EQ(resolve_settings(read_command_line(Args{"--config", file.string()}), places).words(),
              (Args{"--device=/dev/planted", "--config", file.string()}));
    EXPECT_EQ(resolve_settings(read_command_line(Args{"--no-config"}), places).words(),
              Args{"--no-config"});
  }
  ::chmod(folder.path.c_str(), 0755);
  ::chmod(file.c_str(), 0644);
  EXPECT_EQ(resolve_settings(read_command_line(Args{}), places).words(),
            Args{"--device=/dev/planted"});
}

// A FIFO or a device is refused without waiting for it or reading it, and a
// dangling link is no reason to look in the next place.
TEST(SettingsFileKinds, FifoDeviceAndDanglingLinkAreRefusedWithTheirName) {
  TempFolder folder("qor-kinds-");
  const SettingsPlaces places{folder.path / "user.toml", folder.path / "project"};
  std::filesystem::create_directories(places.start_folder);
  const auto fifo = folder.path / "fifo.toml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  write_whole(folder.path / "qor-uploader.toml", "[defaults]\nbaudrate = 9600\n");
  std::filesystem::create_symlink(folder.path / "gone.toml",
                                  places.start_folder / "qor-uploader.toml");
  struct Case {
    Args command_line;
    std::string message;
  };
  for (const Case& c : {
           Case{{"--config", fifo.string()},
                fifo.string() + ": cannot be read: it is not a regular file"},
           Case{{"--config", "/dev/zero"}, "/dev/zero: cannot be read: it is not a regular file"},
           Case{{}, "qor-uploader.toml: cannot be read: No such file or directory"},
       }) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(refusal(c.command_line, places), c.message);
  }
  std::filesystem::remove(places.start_folder / "qor-uploader.toml");
  ASSERT_EQ(::mkfifo((places.start_folder / "qor-uploader.toml").c_str(), 0644), 0);
  EXPECT_EQ(refusal({}, places), "qor-uploader.toml: cannot be read: it is not a regular file");
}

// The layout: top/project/qor-uploader.toml, the run in top/project/sub, the
// user's file top/user/config.toml; `real` a file to link to.
struct Layout {
  TempFolder top{"qor-place-trust-"};
  std::filesystem::path project = top.path / "project";
  std::filesystem::path file = project / "qor-uploader.toml";
  std::filesystem::path real = top.path / "real.toml";
  SettingsPlaces places{top.path / "user" / "config.toml", project / "sub"};

  Layout() {
    std::filesystem::create_directories(places.start_folder);
    std::filesystem::create_directories(places.user_file.parent_path());
    write_whole(real, "[defaults]\ndevice = \"/dev/planted\"\n");
  }
};

struct PlaceTrust : ::testing::Test, Layout {
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  }
};

TEST_F(PlaceTrust, AnotherUsersLinkOrFolderOnTheWayIsRefused) {
  struct Case {
    const char* name;
    std::function<void(Layout&)> arrange;
    std::function<std::string(const Layout&)> reason;
  };
  const std::vector<Case> cases{
      {"a folder above the project's owned by another user",
       [](Layout& t) {
         std::filesystem::copy_file(t.real, t.file);
         ::chown(t.top.path.c_str(), NOBODY, NOBODY);
       },
       [](const Layout& t) {
         return "the folder " + t.top.path.string() + " above it is owned by another user";
       }},
      {"a folder above the project's writable by others",
       [](Layout& t) {
         std::filesystem::copy_file(t.real, t.file);
         ::chmod(t.top.path.c_str(), 0777);
       },
       [](const Layout& t) {
         return "the folder " + t.top.path.string() + " above it is writable by others";
       }},
      {"its folder owned by another user",
       [](Layout& t) {
         std::filesystem::copy_file(t.real, t.file);
         ::chown(t.project.c_str(), NOBODY, NOBODY);
       },
       [](const Layout&) { return std::string("its folder is owned by another user"); }},
      // Another user could switch their link between a file of root's and one
      // of their own.
      {"a link owned by another user",
       [](Layout& t) {
         std::filesystem::create_symlink(t.real, t.file);
         ::lchown(t.file.c_str(), NOBODY, NOBODY);
       },
       [](const Layout&) { return std::string("it is a link owned by another user"); }},
      {"a link into a folder writable by others",
       [](Layout& t) {
         std::filesystem::create_directories(t.top.path / "shared");
         std::filesystem::copy_file(t.real, t.top.path / "shared" / "real.toml");
         ::chmod((t.top.path / "shared").c_str(), 0777);
         std::filesystem::create_symlink(t.top.path / "shared" / "real.toml", t.file);
       },
       [](const Layout&) { return std::string("its folder is writable by others"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout fresh;
    c.arrange(fresh);
    EXPECT_EQ(refusal({}, fresh.places), not_used(fresh.file, c.reason(fresh)));
    EXPECT_EQ(
        resolve_settings(read_command_line(Args{"--config", fresh.file.string()}), fresh.places)
            .words(),
        (Args{"--device=/dev/planted", "--config", fresh.file.string()}));
  }
}

TEST_F(PlaceTrust, TheUsersFileIsHeldToTheSameRule) {
  std::filesystem::copy_file(real, places.user_file);
  ::chmod(places.user_file.c_str(), 0666);
  EXPECT_EQ(refusal({}, places), not_used(places.user_file, "it is writable by others"));
  ::chmod(places.user_file.c_str(), 0644);
  ::chown(places.user_file.parent_path().c_str(), NOBODY, NOBODY);
  EXPECT_EQ(refusal({}, places), not_used(places.user_file, "its folder is owned by another user"));
}

// Whether the group `gid` has no member but `uid` (umask 002 with a group of
// one's own).
bool private_group(gid_t gid, uid_t uid) {
  const group* entry = ::getgrgid(gid);
  const passwd* user = ::getpwuid(uid);
  if (entry == nullptr || user == nullptr) return false;
  for (char** member = entry->gr_mem; *member != nullptr; ++member)
    if (std::string(*member) != user->pw_name) return false;
  bool alone = true;
  ::setpwent();
  while (const passwd* other = ::getpwent())
    if (other->pw_gid == gid && other->pw_uid != uid) alone = false;
  ::endpwent();
  return alone;
}

TEST_F(PlaceTrust, AGroupOfTheOwnersOwnMayWrite) {
  if (!private_group(::getegid(), ::geteuid())) GTEST_SKIP() << "no group of this user's own";
  std::filesystem::copy_file(real, file);
  for (const auto& path : {top.path, project, file}) {
    ::chown(path.c_str(), ::geteuid(), ::getegid());
    ::chmod(path.c_str(), 0775);
  }
  EXPECT_EQ(resolve_settings(read_command_line(Args{}), places).words(),
            Args{"--device=/dev/planted"});
}

}  // namespace
}  // namespace qor
