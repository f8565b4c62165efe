// The modes offered by the bash completion and listed by the manual page are
// the rows of the operations' table, so a mode added to one cannot be
// forgotten in the others.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run/operations.h"
#include "run/options.h"

namespace qor::testing {
namespace {

std::string source_file(const std::string& relative) {
  std::ifstream file(std::string(QOR_SOURCE_DIR) + "/" + relative);
  EXPECT_TRUE(file) << relative;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> words(const std::string& text, const std::regex& separator) {
  return {std::sregex_token_iterator(text.begin(), text.end(), separator, -1),
          std::sregex_token_iterator()};
}

std::vector<std::string> table_names() {
  std::vector<std::string> names;
  for (const Operation& operation : operations()) names.emplace_back(operation.name);
  return names;
}

// The completion offers the table's modes, then "none".
TEST(ModeLists, CompletionOffersTheTablesModes) {
  const std::string completion = source_file("completion/qor-uploader");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(completion, match,
                                std::regex(R"(-m\|--mode\)\s*\n\s*COMPREPLY=\(\$\(compgen -W '([^']*)')")))
      << "no word list for -m in the completion";
  std::vector<std::string> offered = table_names();
  offered.emplace_back(NO_MODE);
  EXPECT_EQ(words(match[1], std::regex(" ")), offered);
}

TEST(ModeLists, ManualPageListsTheTablesModes) {
  const std::string page = source_file("doc/qor-uploader.1");
  // The entry of -m: "One of read, write, ... Required."
  std::smatch match;
  ASSERT_TRUE(std::regex_search(
      page, match, std::regex(R"(\\-\\-mode " \\fIMODE\\fR"\nOne of ([a-z, ]*)\. Required\.)")))
      << "no list of modes in the entry of -m";
  EXPECT_EQ(words(match[1], std::regex(", ")), table_names());

  // The MODES section has an entry (.TP, then .B name) for each mode.
  const auto begin = page.find("\n.SH MODES\n");
  ASSERT_NE(begin, std::string::npos);
  const auto end = page.find("\n.SH ", begin + 1);
  const std::string section = page.substr(begin, end - begin);
  std::set<std::string> entries;
  const std::regex entry(R"(\n\.TP\n\.B ([a-z]+)\n)");
  for (auto it = std::sregex_iterator(section.begin(), section.end(), entry);
       it != std::sregex_iterator(); ++it)
    entries.insert((*it)[1]);
  const std::vector<std::string> names = table_names();
  EXPECT_EQ(entries, std::set<std::string>(names.begin(), names.end()));
}

}  // namespace
}  // namespace qor::testing
