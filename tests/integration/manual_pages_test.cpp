// The manual pages give every long option of the programs an entry of its
// own: a tagged paragraph (.TP) whose tag names that option and no other.
// The options are taken from each program's help, which its option table
// writes. The events of --json and their fields are the catalog's, the
// failure kinds and their statuses the kinds' table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "base/event_catalog.h"
#include "base/failure_kind.h"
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

std::string page_text(const std::string& relative) {
  std::ifstream file(std::string(QOR_SOURCE_DIR) + "/" + relative);
  EXPECT_TRUE(file) << relative;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The section titled `title`, from its heading to the next one.
std::string section(const std::string& page, const std::string& title) {
  const auto begin = page.find("\n.SH " + title + "\n");
  EXPECT_NE(begin, std::string::npos) << title;
  if (begin == std::string::npos) return {};
  return page.substr(begin, page.find("\n.SH ", begin + 1) - begin);
}

// "a, b,  c" as {a, b, c}.
std::vector<std::string> words_of(const std::string& list) {
  std::vector<std::string> words;
  const std::regex word(R"([a-z_]+)");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), word); it != std::sregex_iterator();
       ++it)
    words.push_back(it->str());
  return words;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each field's name and, for an object, its own fields' names.
void add_names(std::span<const CatalogField> fields, std::set<std::string>& names) {
  for (const CatalogField& field : fields) {
    names.emplace(field.name);
    add_names(field.fields, names);
  }
}

// JSON OUTPUT gives each event of the catalog an entry (.TP, then .B and the
// name) that names in bold exactly its fields and those of its objects; the
// paragraphs around the entries name "event" and a board's "board".
TEST(ManualPages, JsonOutputDocumentsTheEventCatalog) {
  const std::string json = section(page_text("doc/qor-uploader.1"), "JSON OUTPUT");
  const std::regex tag(R"(\.B ([a-z_]+))");
  const std::regex bold(R"(\.BR? ([a-z_]+)(?: .*)?)");
  std::map<std::string, std::set<std::string>> documented;
  std::set<std::string> around;
  std::string entry;
  const std::vector<std::string> lines = lines_of(json);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    if (lines[i] == ".TP" && i + 1 < lines.size() && std::regex_match(lines[i + 1], match, tag)) {
      entry = match[1];
      ASSERT_FALSE(documented.count(entry)) << "two entries for " << entry;
      documented[entry];
      ++i;
    } else if (lines[i] == ".PP") {
      entry.clear();
    } else if (std::regex_match(lines[i], match, bold)) {
      // An entry names its own event, a read of its parts ("one read event").
      if (entry.empty())
        around.insert(match[1]);
      else if (match[1] != entry)
        documented[entry].insert(match[1]);
    }
  }
  std::map<std::string, std::set<std::string>> catalog;
  for (const CatalogEvent& event : EVENT_CATALOG)
    add_names(event.fields, catalog[std::string(event.name)]);
  EXPECT_EQ(documented, catalog);
  EXPECT_TRUE(around.count(std::string(events::EVENT))) << ::testing::PrintToString(around);
  EXPECT_TRUE(around.count(std::string(events::BOARD))) << ::testing::PrintToString(around);
}

// EXIT STATUS lists under --strict the status of every failure kind (and 0
// for success); the result's entry in JSON OUTPUT lists the kinds' names in
// the table's order.
TEST(ManualPages, FailureKindsAreThoseOfTheTable) {
  const std::string page = page_text("doc/qor-uploader.1");
  const std::string exit = section(page, "EXIT STATUS");
  const std::string opening = "every failure ends the run with the status of its kind:\n";
  const auto begin = exit.find(opening);
  ASSERT_NE(begin, std::string::npos);
  const std::string strict = exit.substr(begin, exit.find("\n.PP\n", begin) - begin);
  std::set<int> listed;
  const std::regex entry(R"(\n\.TP\n([0-9]+)\n)");
  for (auto it = std::sregex_iterator(strict.begin(), strict.end(), entry);
       it != std::sregex_iterator(); ++it)
    listed.insert(std::stoi((*it)[1]));
  std::set<int> statuses{0};
  std::vector<std::string> names;
  for (const FailureKindRow& row : FAILURE_KINDS) {
    statuses.insert(row.strict_status);
    names.emplace_back(row.name);
  }
  EXPECT_EQ(listed, statuses);

  const std::string json = section(page, "JSON OUTPUT");
  std::smatch match;
  ASSERT_TRUE(
      std::regex_search(json, match, std::regex(R"(\.BR "EXIT STATUS" \):\n([a-z_, \n]+)\.\n)")))
      << "no list of the kinds in the result's entry";
  std::string list = match[1];
  std::replace(list.begin(), list.end(), '\n', ' ');
  EXPECT_EQ(words_of(list), names);
}

TEST(ManualPages, EverySimulatorOptionHasItsOwnEntry) {
  const std::set<std::string> options = long_options(sim::sim_help());
  ASSERT_TRUE(options.count("--link") && options.count("--stream"));
  expect_an_entry_each(options, std::string(QOR_SOURCE_DIR) + "/doc/qor-board-sim.1");
}

}  // namespace
}  // namespace qor::testing
