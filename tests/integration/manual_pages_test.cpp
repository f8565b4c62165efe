// The manual pages give every long option of the programs an entry of its
// own: a tagged paragraph (.TP) whose tag names that option and no other.
// The options are taken from each program's help, which its option table
// writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "run/options.h"
#include "sim/sim_options.h"

namespace qor::testing {
namespace {

std::set<std::string> long_options(const std::string& help) {
  static const std::regex option(R"((?:^|[\s,\[])(--[a-z][a-z0-9-]*))");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
       it != std::sregex_iterator(); ++it)
    names.insert((*it)[1]);
  return names;
}

// The long options named by each tag line, as "--name", in the page's order.
std::vector<std::set<std::string>> tagged_options(const std::string& page_path) {
  std::ifstream page(page_path);
  EXPECT_TRUE(page) << page_path;
  std::vector<std::set<std::string>> tags;
  bool tag_next = false;
  for (std::string line; std::getline(page, line);) {
    if (tag_next) {
      for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
      tags.push_back(long_options(" " + line));
    }
    tag_next = line == ".TP";
  }
  return tags;
}

void expect_an_entry_each(const std::set<std::string>& options, const std::string& page_path) {
  const auto tags = tagged_options(page_path);
  std::map<std::string, int> entries;
  for (const auto& tag : tags) {
    EXPECT_LE(tag.size(), 1u) << "one entry for several options in " << page_path << ": "
                              << ::testing::PrintToString(tag);
    for (const std::string& name : tag) ++entries[name];
  }
  for (const std::string& name : options)
    EXPECT_EQ(entries[name], 1) << name << " in " << page_path;
  for (const auto& [name, count] : entries)
    EXPECT_TRUE(options.count(name)) << name << " has an entry in " << page_path
                                     << " but the program does not know it";
}

TEST(ManualPages, EveryUploaderOptionHasItsOwnEntry) {
  std::ostringstream help;
  try {
    parse_command_line(std::vector<std::string>{"--help"}, help);
  } catch (const RunError&) {
  }
  const std::set<std::string> options = long_options(help.str());
  ASSERT_TRUE(options.count("--attach") && options.count("--watch")) << help.str();
  expect_an_entry_each(options, std::string(QOR_SOURCE_DIR) + "/doc/qor-uploader.1");
}

// The synopsis names every option of the table, and the form that turns one
// off.
TEST(ManualPages, TheSynopsisNamesEveryOption) {
  std::ifstream file(std::string(QOR_SOURCE_DIR) + "/doc/qor-uploader.1");
  std::ostringstream text;
  text << file.rdbuf();
  std::string page = text.str();
  const auto begin = page.find(".SH SYNOPSIS\n");
  const auto end = page.find("\n.SH DESCRIPTION\n");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::string synopsis = page.substr(begin, end - begin);
  for (std::size_t at; (at = synopsis.find("\\-")) != std::string::npos;)
    synopsis.replace(at, 2, "-");
  for (std::size_t at; (at = synopsis.find("\\fI")) != std::string::npos;) synopsis.erase(at, 3);
  const std::set<std::string> named = long_options(synopsis);
  bool turns_off = false;
  for (const OptionSpec& row : option_table()) {
    if (row.kind == OptionKind::Positional) continue;
    turns_off = turns_off || static_cast<bool>(row.off);
    // The short name where there is one, as the usage has it.
    if (row.short_name != '\0')
      EXPECT_TRUE(std::regex_search(
          synopsis, std::regex(std::string("[\\s\\[]-") + row.short_name + "(?![A-Za-z0-9-])")))
          << row.short_name;
    else
      EXPECT_TRUE(named.count("--" + std::string(row.long_name))) << row.long_name;
  }
  EXPECT_TRUE(turns_off);
  EXPECT_NE(synopsis.find("[ --no-FLAG"), std::string::npos) << synopsis;
}

TEST(ManualPages, EverySimulatorOptionHasItsOwnEntry) {
  const std::set<std::string> options = long_options(sim::sim_help());
  ASSERT_TRUE(options.count("--link") && options.count("--stream"));
  expect_an_entry_each(options, std::string(QOR_SOURCE_DIR) + "/doc/qor-board-sim.1");
}

}  // namespace
}  // namespace qor::testing
