#include "text/transform_tables.h"

#include <gtest/gtest.h>

#include <sstream>

#include "text/filter_listing.h"
#include "text/transform_debug.h"

namespace qor {
namespace {

TEST(TransformTables, FiltersAreSortedByNameWithTheirDescriptions) {
  std::vector<std::string> names;
  for (const auto& entry : TRANSFORMATIONS) names.emplace_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"colorize", "debug", "default", "direct",
                                             "nocontrol", "printable"}));
  EXPECT_EQ(filter_line(*find_transformation("direct")),
            "direct     = do-nothing: forward all data unchanged");
  EXPECT_EQ(find_transformation("Default"), nullptr);
  EXPECT_EQ(find_transformation("crlf"), nullptr);
}

TEST(TransformTables, EndOfLineModesCycleLfCrCrlf) {
  EXPECT_EQ(next_eol_mode(EolMode::crlf), EolMode::lf);
  EXPECT_EQ(next_eol_mode(EolMode::lf), EolMode::cr);
  EXPECT_EQ(next_eol_mode(EolMode::cr), EolMode::crlf);
  EXPECT_EQ(parse_eol_mode("cRlF"), EolMode::crlf);
  EXPECT_EQ(parse_eol_mode("CR "), std::nullopt);
}

TEST(TransformChain, EolFirstForTxAndEchoLastForRx) {
  std::ostringstream trace;
  const std::vector<std::string> filters{"debug"};
  auto chain = build_chain(EolMode::crlf, filters, trace);
  ASSERT_EQ(chain->objects().size(), 2u);
  EXPECT_EQ(chain->tx(U"\n"), U"\r\n");
  EXPECT_EQ(trace.str(), " [TX:u'\\r\\n'] ");  // the end-of-line object ran first
}

TEST(TransformChain, CrWithDefaultShowsCrLfAsTwoLineFeeds) {
  const std::vector<std::string> filters{"default"};
  auto chain = build_chain(EolMode::cr, filters);
  EXPECT_EQ(chain->rx(U"a\r\n\x1b"), U"a\n\n\x241b");
  EXPECT_EQ(chain->tx(U"\n"), U"\r");
}

TEST(TransformChain, FiltersRunInListOrderAndRxInReverse) {
  const std::vector<std::string> filters{"colorize", "nocontrol"};
  auto chain = build_chain(EolMode::lf, filters);
  // rx: nocontrol first, then colorize adds its prefix unharmed.
  EXPECT_EQ(chain->rx(U" "), U"\x1b[37m\x2423");
  // echo: colorize first, then nocontrol pictures the ESC of its prefix.
  EXPECT_EQ(chain->echo(U" "), U"\x241b[31m\x2423");
}

// Each chain has objects of its own: a rebuilt chain's "debug" writes where
// it was told, and the old chain's still where it was.
TEST(TransformChain, EachChainHasItsOwnObjects) {
  const std::vector<std::string> filters{"debug"};
  std::ostringstream first_trace, second_trace;
  auto first = build_chain(EolMode::lf, filters, first_trace);
  auto second = build_chain(EolMode::lf, filters, second_trace);
  second->tx(U"b");
  first->tx(U"a");
  EXPECT_EQ(first_trace.str(), " [TX:u'a'] ");
  EXPECT_EQ(second_trace.str(), " [TX:u'b'] ");
}

TEST(TransformChain, UnknownNamesAreRefused) {
  const std::vector<std::string> filters{"default", "nothing", "other"};
  try {
    build_chain(EolMode::crlf, filters);
    FAIL() << "no exception";
  } catch (const UnknownTransformation& e) {
    EXPECT_EQ(e.name(), "nothing");
  }
}

TEST(FilterListing, ExactText) {
  std::ostringstream err;
  print_filter_listing(err);
  const std::string text = err.str();
  const std::string filters =
      "Available filters:\n"
      "colorize   = Apply different colors for received and echo\n"
      "debug      = Print what is sent and received\n"
      "default    = remove typical terminal control codes from input\n"
      "direct     = do-nothing: forward all data unchanged\n"
      "nocontrol  = Remove all control codes, incl. CR+LF\n"
      "printable  = Show decimal code for all non-ASCII characters and replace most control "
      "codes\n";
  ASSERT_EQ(text.substr(0, filters.size()), filters);

  std::string rule;
  for (int i = 0; i < 40; ++i) rule += "# ";
  const std::string indent(32, ' ');
  const std::string about = text.substr(filters.size());
  // Opening rule without a trailing space, then a line of one space.
  EXPECT_EQ(about.substr(0, rule.size() + 2), rule.substr(0, rule.size() - 1) + "\n \n");
  // Closing rule, indented, each '#' followed by a space, no line feed.
  ASSERT_GT(about.size(), indent.size() + rule.size());
  EXPECT_EQ(about.substr(about.size() - indent.size() - rule.size()), indent + rule);
  EXPECT_NE(about.find("uploads assembled files to the board's microprocessors and controllers"),
            std::string::npos);

  // Body: indented "# " lines with an empty line between each two.
  std::istringstream body(
      about.substr(rule.size() + 2, about.size() - (rule.size() + 2) - indent.size() - rule.size()));
  std::string line;
  int n = 0;
  while (std::getline(body, line)) {
    if (n++ % 2 == 1) {
      EXPECT_EQ(line, "");
    } else {
      EXPECT_EQ(line.substr(0, 34), indent + "# ") << line;
    }
  }
  EXPECT_GE(n, 1);
  EXPECT_EQ(n % 2, 1);  // body ends with a text line
}

}  // namespace
}  // namespace qor
