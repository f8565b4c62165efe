// The display modes and the stages after them, put together as the terminal
// does: the bytes received and the terminal's own lines in, what the
// console, the message stream and the log get out.
#include "text/display_modes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_console.h"
#include "support/temp_folder.h"
#include "support/terminal_fixture.h"
#include "terminal/display_stages.h"
#include "terminal/terminal_settings.h"

namespace qor {
namespace {

using std::chrono::system_clock;

// A fixed time, given both to the stamping stage and to the expected text, so that stamps compare
// exactly whenever the test runs.
const system_clock::time_point NOW = system_clock::from_time_t(1'800'000'000);

// One step of a case: bytes from the port, or a line of the terminal's own.
struct Step {
  bool own;
  std::string text;
};
// Takes a std::string, so a literal with a NUL in it would be cut there.
Step board(std::string bytes) { return {false, std::move(bytes)}; }
Step own(std::string line) { return {true, std::move(line)}; }

struct Case {
  std::string name;
  TerminalSettings settings;  // raw, encoding, filters, eol, timestamps
  std::vector<Step> steps;
  std::string mode;  // the mode the settings choose
  // What each gets; "@ " stands for the time stamp.
  std::string console;
  // Only the terminal's own lines show up here; what the board sends goes to the console, so cases
  // without such a line expect it empty.
  std::string messages;
  std::string log;
};

// Goes on behind each stamp it puts in, so inserted text is not searched again. Every "@ " is
// replaced, so a case can't use that pair as board text.
std::string stamped(std::string text) {
  const std::string stamp = time_stamp(NOW);
  for (std::size_t at = text.find("@ "); at != std::string::npos; at = text.find("@ ", at)) {
    text.replace(at, 2, stamp);
    at += stamp.size();
  }
  return text;
}

std::string contents(const std::filesystem::path& path) {
  // Binary, so that CR and LF are compared as they were written on every platform.
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(DisplayModes, BytesInWhatTheConsoleAndTheLogGet) {
  // Without timestamps the log holds the received bytes, before decoding and filters: "a\r\nb\x1b"
  // is logged unchanged while the console shows two line feeds and a picture for ESC. An own line
  // arriving after "abc" first gets a line feed in the messages and the log, unless it brings one
  // itself, as "\n--- lost ---\n" does. After "def\n" the line is already ended, so none is added.
  const std::vector<Case> cases = {
      {"RawBytesUnchanged", {.raw = true, .filters = {"default"}, .eol = EolMode::cr},
       {board("\x1b[m\xff\r")}, "raw", "\x1b[m\xff\r", "", "\x1b[m\xff\r"},
      {"RawIgnoresHexlify", {.raw = true, .encoding = "hexlify", .filters = {"printable"}},
       {board("AB")}, "raw", "AB", "", "AB"},
      {"TextThroughEndOfLineAndFilter", {.filters = {"default"}, .eol = EolMode::cr},
       {board("a\r\nb\x1b")}, "text", "a\n\nb\u241b", "", "a\r\nb\x1b"},
      {"TextCharacterCutBetweenChunks", {.encoding = "utf8", .filters = {"direct"}},
       {board("x\xc3"), board("\xa9y")}, "text", "x\u00e9y", "", "x\xc3\xa9y"},
      {"HexDigitsForEveryByte", {.encoding = "hexlify", .filters = {"direct"}},
       {board("Hi\r\n")}, "hex", "48 69 0D 0A ", "", "Hi\r\n"},
      {"HexThroughTheFilters", {.encoding = "Hex_Lify", .filters = {"nocontrol"}},
       {board("\x01"), board("\xfe")}, "hex", "01\u2423FE\u2423", "", "\x01\xfe"},
      {"RawStamped", {.raw = true, .filters = {}, .timestamps = true},
       {board("ab\ncd"), board("e\n")}, "raw", "@ ab\n@ cde\n", "", "@ ab\n@ cde\n"},
      {"TextStampedLogsTheStampedText", {.filters = {"direct"}, .timestamps = true},
       {board("\xc3\xa9\n"), board("z")}, "text", "@ \u00e9\n@ z", "", "@ \u00e9\n@ z"},
      {"OwnLineAfterABoardLineInProgress", {.filters = {"default"}},
       {board("abc"), own("--- lost ---\n"), board("def\n"), own("\n--- back ---\n")},
       "text", "abcdef\n", "\n--- lost ---\n\n--- back ---\n",
       "abc\n--- lost ---\ndef\n\n--- back ---\n"},
      {"OwnLinesStampedAndTheBoardLineStampedAnew",
       {.filters = {"default"}, .timestamps = true},
       {board("abc"), own("\n--- lost ---\n"), own("--- again ---\n"), board("def")},
       "text", "@ abc@ def", "\n@ --- lost ---\n@ --- again ---\n",
       "@ abc\n@ --- lost ---\n@ --- again ---\n@ def"},
  };
  std::set<std::string_view> tried;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tried.insert(c.mode);
    // Raw wins over the encoding, so raw with "hexlify" is still "raw"; "Hex_Lify" shows that case
    // and underscore don't matter for choosing "hex".
    EXPECT_EQ(display_mode_for(c.settings.raw, c.settings.encoding), c.mode);
    ASSERT_NE(find_display_mode(c.mode), nullptr);

    // A new folder and pipeline for each case, so no log text or line in progress carries over.
    // The folder, console and messages are declared before the stages and so outlive them.
    TempFolder folder("qor-display-");
    const auto log_path = folder.path / "terminal.log";
    testing::FakeConsole console;
    std::ostringstream messages;
    DisplayPipeline stages;
    // The order matters: the log comes after the stamps, so it records stamped text when they are
    // on, and the screen comes last.
    stages.add(std::make_unique<LineEndStage>());
    if (c.settings.timestamps) stages.add(std::make_unique<StampStage>([] { return NOW; }));
    stages.add(
        std::make_unique<LogStage>(std::make_unique<TerminalLog>(log_path.string()), messages));
    stages.add(std::make_unique<ScreenStage>(console, messages));

    // Made once per case, not per step, because it must remember a character cut between chunks:
    // "\xc3" then "\xa9" has to come out as one é.
    const auto display = make_display(c.settings.raw, c.settings.encoding);
    const auto chain = build_chain(c.settings.eol, c.settings.filters);
    for (const Step& step : c.steps) {
      if (step.own) {
        // The terminal's own lines skip the display mode and the filter chain and enter at the
        // stages.
        stages.notice(step.text);
      } else {
        stages.show(display->show(Bytes(step.text.begin(), step.text.end()), *chain));
      }
    }
    EXPECT_EQ(console.written(), stamped(c.console));
    EXPECT_EQ(messages.str(), stamped(c.messages));
    // Read while the stages are still alive, so this also requires the log text to reach the file
    // without waiting for the log to be closed.
    EXPECT_EQ(contents(log_path), stamped(c.log));
  }
  // A mode added to the table without a case here fails the test.
  for (const DisplayMode& mode : DISPLAY_MODES)
    EXPECT_TRUE(tried.contains(mode.name)) << "no case for the mode " << mode.name;
}

// The menu's encoding command chooses the mode afresh: hexlify shows hex
// digits, another encoding text again.
class TerminalDisplay : public testing::TerminalFixture {};

TEST_F(TerminalDisplay, EncodingFromTheMenuSwitchesBetweenTextAndHex) {
  make(EolMode::crlf, {"direct"});
  // Queued in advance; each use of the encoding command below takes the next answer.
  answer_lines({"hexlify", "UTF-8"});
  console->type(U"\x14\x01");  // menu, encoding
  // The board's bytes must wait for this message, or they could still be shown in the old mode.
  ASSERT_TRUE(wait_for_message("--- serial output encoding: hexlify\n"));
  port.reply({'A', '\n'});
  ASSERT_TRUE(console->wait_for("41 0A "));
  console->type(U"\x14\x01");
  ASSERT_TRUE(wait_for_message("--- serial output encoding: UTF-8\n"));
  port.reply({'B'});
  // Hex display would give "42 ", so a plain "B" proves that text mode is back.
  ASSERT_TRUE(console->wait_for("B"));
  leave();
  EXPECT_EQ(console->written(), "41 0A B");
}

}  // namespace
}  // namespace qor
