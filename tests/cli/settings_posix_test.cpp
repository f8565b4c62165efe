// A project file that someone else could have planted is refused; one named
// with --config is read all the same.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/run_error.h"
#include "cli/settings.h"
#include "support/temp_folder.h"

namespace qor {
namespace {

TEST(ProjectFileTrust, WritableByOthersIsRefusedWithTheWayOut) {
  TempFolder folder("qor-trust-");
  const auto file = folder.path / "qor-uploader.toml";
  write_whole(file, "[defaults]\ndevice = \"/dev/planted\"\n");
  // The search starts in a subfolder, so the project file has to be found in the folder above.
  const SettingsPlaces places{{}, folder.path / "sub"};
  std::filesystem::create_directories(places.start_folder);
  struct Case {
    mode_t folder_mode, file_mode;
    const char* reason;
  };
  // Each case loosens either the folder or the file and leaves the other at a strict mode. 0777
  // and 0666 open both group and others, and the message then names the others.
  for (const Case& c : {Case{0777, 0644, "its folder is writable by others"},
                        Case{0775, 0644, "its folder is writable by its group"},
                        Case{0755, 0666, "it is writable by others"},
                        Case{0755, 0664, "it is writable by its group"}}) {
    SCOPED_TRACE(c.reason);
    ::chmod(folder.path.c_str(), c.folder_mode);
    ::chmod(file.c_str(), c.file_mode);
    try {
      // Must throw: a normal return reaches ADD_FAILURE.
      resolve_settings(std::vector<std::string>{}, places);
      ADD_FAILURE() << "no error";
    } catch (const RunError& error) {
      EXPECT_EQ(error.what(), file.string() + ": not used: " + c.reason +
                                  "; read it with --config " + file.string() +
                                  " if it is yours, or run with --no-config");
      EXPECT_EQ(error.status(), 2);
    }
    // Under the same loose modes, naming the file is enough to have it read. Its device becomes an
    // option placed before the arguments given on the command line.
    EXPECT_EQ(
        resolve_settings(std::vector<std::string>{"--config", file.string()}, places).arguments,
        (std::vector<std::string>{"--device=/dev/planted", "--config", file.string()}));
    EXPECT_EQ(resolve_settings(std::vector<std::string>{"--no-config"}, places).arguments,
              std::vector<std::string>{"--no-config"});
  }
  ::chmod(folder.path.c_str(), 0755);
  ::chmod(file.c_str(), 0644);
  // With strict modes restored, the call that was refused above succeeds, which shows that the
  // modes alone caused the refusal.
  EXPECT_EQ(resolve_settings(std::vector<std::string>{}, places).arguments,
            std::vector<std::string>{"--device=/dev/planted"});
}

}  // namespace
}  // namespace qor
