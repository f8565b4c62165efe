// The bash completion in a real bash: the completion file sourced, the line
// typed so far given as COMP_WORDS, the replies printed one a line. The
// program it asks for the profiles is the built one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run/options.h"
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

// The forms of -d that are typed on by hand after their beginning.
TEST_F(Completion, OffersThePortSchemesForADevice) {
  struct Case {
    Words typed;
    Words offered;
  };
  const Case cases[] = {
      {{"-d", "usb-"}, {"usb-path:"}},
      {{"--device", "rfc"}, {"rfc2217://"}},
      {{"-d", "sock"}, {"socket://"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.typed));
    EXPECT_EQ(replies(c.typed), c.offered);
  }
}

TEST_F(Completion, OffersTheFormThatTurnsAnOptionOff) {
  EXPECT_EQ(replies({"--no-ve"}), (Words{"--no-verify", "--no-verbose"}));
}

// The words offered for a dash are the option table's: each row's short and
// long name and its --no- form, each once, so that an option added to the
// table and not here, or left here after it is gone, is caught.
TEST(CompletionWords, AreTheOptionTablesNames) {
  std::ifstream file(std::string(QOR_SOURCE_DIR) + "/completion/qor-uploader");
  ASSERT_TRUE(file);
  std::ostringstream text;
  text << file.rdbuf();
  const std::string completion = text.str();
  std::smatch match;
  ASSERT_TRUE(std::regex_search(
      completion, match, std::regex(R"(if \[\[ \$cur == -\* \]\]; then\s*COMPREPLY=\(\$\(compgen -W '([^']*)')")))
      << "no word list for options in the completion";
  const std::string list = match[1];
  std::map<std::string, int> offered;
  const std::regex blank_separated(R"(\S+)");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), blank_separated); it != std::sregex_iterator();
       ++it)
    ++offered[it->str()];

  std::map<std::string, int> names;
  for (const OptionSpec& row : option_table()) {
    if (row.kind == OptionKind::Positional) continue;
    if (row.short_name != '\0') ++names[std::string("-") + row.short_name];
    ++names["--" + std::string(row.long_name)];
    if (row.off) ++names["--" + std::string(OFF_PREFIX) + std::string(row.long_name)];
  }
  ASSERT_TRUE(names.count("--watch") && names.count("--no-watch"));
  for (const auto& [name, rows] : names) EXPECT_EQ(offered[name], 1) << name << " offered";
  for (const auto& [word, times] : offered)
    EXPECT_TRUE(names.count(word)) << word << " is offered but no option of the table";
}

}  // namespace
}  // namespace qor::testing
