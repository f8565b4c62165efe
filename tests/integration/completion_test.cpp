// The bash completion in a real bash: the completion file sourced, the line
// typed so far given as COMP_WORDS, the replies printed one a line. The
// program it asks for the profiles is the built one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace qor::testing {
namespace {

using Words = std::vector<std::string>;

const char* const COMPLETE = R"(source "$1"; shift
COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_qor_uploader 2>/dev/null
printf '%s\n' "${COMPREPLY[@]}")";

struct Completion : ::testing::Test {
  TempFolder folder{"qor-completion-"};

  Completion() {
    write_whole(folder.path / "a.toml", "[profile.bench]\nfast = true\n");
    write_whole(folder.path / "my settings.toml", "[profile.lab]\nfast = true\n");
  }

  // The replies to the words after the program's name, the last one the
  // word being typed.
  Words replies(const Words& typed) {
    Words args{"-c", COMPLETE, "bash", std::string(QOR_SOURCE_DIR) + "/completion/qor-uploader",
               QOR_UPLOADER_PATH};
    args.insert(args.end(), typed.begin(), typed.end());
    const ProgramResult result =
        run_program("/bin/bash", args,
                    ProgramOptions{.working_directory = folder.path.string(),
                                   .environment = {"HOME=" + folder.path.string()}});
    EXPECT_EQ(result.status, 0) << result.err;
    Words lines;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(line);
    return lines;
  }
};

TEST_F(Completion, ProfilesOfTheFileTheLineNamesHoweverItIsWritten) {
  struct Case {
    const char* name;
    Words typed;
    Words offered;
  };
  const std::vector<Case> cases{
      {"--config FILE", {"--config", "a.toml", "--profile", ""}, {"bench"}},
      {"--config=FILE", {"--config", "=", "a.toml", "--profile", ""}, {"bench"}},
      {"a file in the home folder", {"--config", "~/a.toml", "--profile", ""}, {"bench"}},
      {"a name in double quotes", {"--config", "\"my settings.toml\"", "--profile", ""}, {"lab"}},
      {"a name in single quotes", {"--config", "'my settings.toml'", "--profile", ""}, {"lab"}},
      {"a name with a backslash", {"--config", "my\\ settings.toml", "--profile", ""}, {"lab"}},
      {"--no-config after --config", {"--config", "a.toml", "--no-config", "--profile", ""}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(replies(c.typed), c.offered);
  }
}

TEST_F(Completion, AFileNameWithSpacesIsOfferedWhole) {
  for (const Words& typed :
       {Words{"--config", "my"}, Words{"--config", "\"my s"}, Words{"-m", "write", "my"}}) {
    SCOPED_TRACE(::testing::PrintToString(typed));
    EXPECT_EQ(replies(typed), Words{"my settings.toml"});
  }
}

TEST_F(Completion, OffersTheFormThatTurnsAnOptionOff) {
  EXPECT_EQ(replies({"--no-ve"}), (Words{"--no-verify", "--no-verbose"}));
}

}  // namespace
}  // namespace qor::testing
