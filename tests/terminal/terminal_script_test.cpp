// The terminal's script on its own: the board's text fed in pieces as the
// reader hands them over, the sends taken as "tx" takes them.
#include "text/script_text.h"
#include "text/terminal_script.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace qor {
namespace {

using Kind = ScriptOutcome::Kind;

ScriptStep expect(std::string pattern) { return {ScriptStep::Kind::expect, std::move(pattern)}; }
ScriptStep send(std::string text) { return {ScriptStep::Kind::send, std::move(text)}; }

std::vector<std::string> texts(const std::vector<Bytes>& sends) {
  std::vector<std::string> out;
  for (const Bytes& bytes : sends) out.emplace_back(bytes.begin(), bytes.end());
  return out;
}

// A script with its matches recorded as the terminal would report them.
struct Recorded {
  explicit Recorded(std::vector<ScriptStep> steps, std::vector<std::string> fails = {})
      : script(std::move(steps), std::move(fails)) {
    script.on_matched(
        [this](std::size_t index, const std::string& pattern, const std::string& text) {
          matches.emplace_back(index, pattern, text);
        });
    script.on_changed([this] { ++changes; });
  }
  void feed(const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces) script.feed(piece);
  }

  TerminalScript script;
  std::vector<std::tuple<std::size_t, std::string, std::string>> matches;
  int changes = 0;
};

TEST(TerminalScript, MatchesAcrossFeedsAndLines) {
  struct Case {
    std::string pattern;
    std::vector<std::string> pieces;
    std::string matched;  // empty: no match
  };
  const Case cases[] = {
      {"simulated QOR", {"Hello from the sim", "ulated Q", "OR board\r\n"}, "simulated QOR"},
      {"board\\r\\nready", {"the bo", "ard\r", "\nrea", "dy"}, "board\r\nready"},
      // ^ and $ at the starts and ends of lines, whatever ends them.
      {"^ready$", {"not ready\r\n", "ready\r\n"}, "ready"},
      {"^ready$", {"not ready\n", "ready", "\n"}, "ready"},
      {"^ready$", {"ready now\r\n", "already\r\n"}, ""},
      {"[0-9]+ ms", {"took 1", "2", "3 ms"}, "123 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " / " + c.pieces.front());
    Recorded r({expect(c.pattern)});
    EXPECT_FALSE(r.script.outcome());
    r.feed(c.pieces);
    if (c.matched.empty()) {
      EXPECT_FALSE(r.script.outcome());
      EXPECT_TRUE(r.matches.empty());
      EXPECT_EQ(r.script.awaited(), c.pattern);
      continue;
    }
    ASSERT_TRUE(r.script.outcome());
    EXPECT_EQ(r.script.outcome()->kind, Kind::passed);
    ASSERT_EQ(r.matches.size(), 1u);
    EXPECT_EQ(r.matches[0], std::make_tuple(std::size_t{1}, c.pattern, c.matched));
    EXPECT_EQ(r.script.awaited(), "");
  }
}

// The text so far is only the start of what the board sends: ^, $ and \b
// decide only where the board's text does, never at a feed's end or where an
// earlier match ended.
TEST(TerminalScript, AnchorsOnlyAtTheBoardsLineStartsAndEnds) {
  struct Case {
    std::vector<std::string> patterns;  // the expects, in order
    std::vector<std::string> pieces;
    std::size_t matched;  // how many of them matched
  };
  const Case cases[] = {
      // $ waits for the line end: the "1" came in a later read.
      {{"^result: 0$"}, {"result: 0", "1\r\n"}, 0},
      {{"^result: 0$"}, {"result: 0", "\r\n"}, 1},
      {{"^result: 0$"}, {"result: 0", "\n"}, 1},
      // \b at the end of the text so far: more letters may follow.
      {{"\\bok\\b"}, {"ok", "ay"}, 0},
      {{"\\bok\\b"}, {"ok", " "}, 1},
      {{"ok\\B"}, {"ok", "ay"}, 1},
      // ^ after an earlier match is no line start unless a line ends there.
      {{"boot", "^ok"}, {"bootok\r\n"}, 1},
      {{"boot", "^ok"}, {"boot", "ok\r\n"}, 1},
      {{"boot", "^ok"}, {"boot\r\nok"}, 2},
      {{"boot\n", "^ok"}, {"boot\n", "ok"}, 2},
      {{"boo", "\\Bt"}, {"boot"}, 2},
      {{"boo", "\\bt"}, {"boot"}, 1},
      // The board's very first character starts a line.
      {{"^ok"}, {"ok"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.patterns) + " / " + ::testing::PrintToString(c.pieces));
    std::vector<ScriptStep> steps;
    for (const std::string& pattern : c.patterns) steps.push_back(expect(pattern));
    Recorded r(steps);
    r.feed(c.pieces);
    EXPECT_EQ(r.matches.size(), c.matched);
    EXPECT_EQ(r.script.outcome().has_value(), c.matched == c.patterns.size());
  }
  // A line cut by the window is no line start either, for the fails too.
  for (bool as_fail : {false, true}) {
    SCOPED_TRACE(as_fail);
    Recorded r(as_fail ? std::vector<ScriptStep>{} : std::vector<ScriptStep>{expect("^x")},
               as_fail ? std::vector<std::string>{"^x"} : std::vector<std::string>{});
    r.script.feed("A" + std::string(2 * MATCH_WINDOW, 'x'));
    r.script.feed("y");
    EXPECT_FALSE(r.script.outcome());
    r.script.feed("\nx");
    EXPECT_TRUE(r.script.outcome());
  }
}

// Patterns and the board's text are characters, not the bytes of UTF-8.
TEST(TerminalScript, MatchesCharactersNotBytes) {
  struct Case {
    std::string pattern;
    std::vector<std::string> pieces;  // UTF-8, as raw mode hands them over
    std::string matched;              // empty: no match
  };
  const Case cases[] = {
      {"caf[é]", {"cafü"}, ""},
      {"caf[é]", {"café"}, "café"},
      {"gr[üö]n", {"grün"}, "grün"},
      {"gr.n", {"grün"}, "grün"},
      {"gr.n", {"gr\xC3", "\xBCn"}, "grün"},  // a character cut between reads
      {"^.{4}$", {"grün\r\n"}, "grün"},
      {"[^a-z]+", {"ab€😀c"}, "€😀"},
      {"a\\sb", {"a\u00A0b"}, "a\u00A0b"},
      // Bytes that are not UTF-8 are U+FFFD, each one character.
      {"x.y", {"x\xFFy"}, "x\uFFFDy"},
      {"x..y", {"x\xC3\xFFy"}, "x\uFFFD\uFFFDy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " / " + c.pieces.front());
    Recorded r({expect(c.pattern)});
    r.feed(c.pieces);
    if (c.matched.empty()) {
      EXPECT_TRUE(r.matches.empty());
      continue;
    }
    ASSERT_EQ(r.matches.size(), 1u);
    EXPECT_EQ(std::get<2>(r.matches[0]), c.matched);
  }
  // Decoded text as the terminal shows it, and a fail's line in UTF-8.
  Recorded r({expect("never")}, {"gr.n"});
  r.script.feed(std::u32string_view(U"\r\nstatus: gr\u00FCn \u2192 ok\r\n"));
  ASSERT_TRUE(r.script.outcome());
  EXPECT_EQ(r.script.outcome()->line, "status: grün → ok");
}

TEST(TerminalScript, LaterExpectsSearchOnlyAfterTheEarlierMatch) {
  struct Case {
    std::vector<std::string> pieces;
    std::size_t matched;  // how many of the two "ok"s matched
  };
  const Case cases[] = {
      {{"ok\r\n"}, 1},        // the first took it
      {{"ok\r\n", "ok"}, 2},  // the second needs text of its own
      {{"ok ok"}, 2},         // in one chunk too
      {{"o", "k o", "k"}, 2}, {{"okay"}, 1},
      {{"ok", "\r\n", "x"}, 1},  // a chunk searched once is not searched again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pieces.front());
    Recorded r({expect("ok"), expect("ok")});
    r.feed(c.pieces);
    ASSERT_EQ(r.matches.size(), c.matched);
    for (std::size_t i = 0; i < c.matched; ++i) EXPECT_EQ(std::get<0>(r.matches[i]), i + 1);
    EXPECT_EQ(r.script.outcome().has_value(), c.matched == 2);
  }
  // Nothing fed after the end counts any more.
  Recorded r({expect("a")});
  r.feed({"a", "a"});
  EXPECT_EQ(r.matches.size(), 1u);
}

TEST(TerminalScript, FailPatternsSearchAllTheTextAndWin) {
  struct Case {
    std::vector<std::string> pieces;
    Kind kind;
    std::string line;  // the failed line
  };
  const Case cases[] = {
      // Before the expect in one chunk: the fail wins.
      {{"ERROR 7\r\ndone\r\n"}, Kind::failed, "ERROR 7"},
      // Even after it in the same chunk: every fail is searched first.
      {{"done\r\nERROR 7\r\n"}, Kind::failed, "ERROR 7"},
      // Split over feeds, shown as far as it came, control characters as '.'.
      {{"boot: ERR", "OR\x1b[0m 7"}, Kind::failed, "boot: ERROR.[0m 7"},
      {{"all good\r\n", "done"}, Kind::passed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pieces.front());
    Recorded r({expect("done")}, {"never", "ERROR"});
    r.feed(c.pieces);
    ASSERT_TRUE(r.script.outcome());
    EXPECT_EQ(r.script.outcome()->kind, c.kind);
    if (c.kind == Kind::failed) {
      EXPECT_EQ(r.script.outcome()->pattern, "ERROR");
      EXPECT_EQ(r.script.outcome()->line, c.line);
      EXPECT_TRUE(r.matches.empty());
    }
  }
  // Text the expects already used is still searched by the fails.
  Recorded r({expect("up"), expect("later")}, {"up: bad"});
  r.feed({"up", ": bad"});
  ASSERT_TRUE(r.script.outcome());
  EXPECT_EQ(r.script.outcome()->kind, Kind::failed);
  EXPECT_EQ(r.script.outcome()->line, "up: bad");
}

TEST(TerminalScript, SendsFallDueAtTheStartAndAfterEachExpectInOrder) {
  Recorded r({send("a"), send("b"), expect("X"), send("c"), expect("Y"), send("d"), send("e")});
  EXPECT_TRUE(r.script.has_expects());
  EXPECT_EQ(texts(r.script.take_sends()), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(r.script.take_sends().empty());
  r.script.feed("Y");  // Y before X is not Y's match
  EXPECT_TRUE(r.script.take_sends().empty());
  EXPECT_EQ(r.changes, 0);
  r.script.feed("X");
  EXPECT_EQ(r.changes, 1);
  EXPECT_EQ(texts(r.script.take_sends()), std::vector<std::string>{"c"});
  r.script.feed("..Y");
  EXPECT_EQ(texts(r.script.take_sends()), (std::vector<std::string>{"d", "e"}));
  EXPECT_EQ(r.script.outcome()->kind, Kind::passed);
  // Untaken sends keep their order across several matches.
  Recorded both({expect("1"), send("p"), expect("2"), send("q")});
  both.script.feed("12");
  EXPECT_EQ(texts(both.script.take_sends()), (std::vector<std::string>{"p", "q"}));
  // Sends alone (a script of sends, fails or a timeout) are due at once and
  // never pass.
  Recorded only({send("x")}, {"bad"});
  EXPECT_FALSE(only.script.has_expects());
  EXPECT_EQ(texts(only.script.take_sends()), std::vector<std::string>{"x"});
  only.script.feed("all fine");
  EXPECT_FALSE(only.script.outcome());
}

TEST(TerminalScript, SearchTooComplexForTheTextEndsAsBroken) {
  for (bool as_fail : {false, true}) {
    SCOPED_TRACE(as_fail);
    const std::string pattern = "(a|aa)+X";
    Recorded r(as_fail ? std::vector<ScriptStep>{} : std::vector<ScriptStep>{expect(pattern)},
               as_fail ? std::vector<std::string>{pattern} : std::vector<std::string>{});
    r.script.feed(std::string(4096, 'a'));
    ASSERT_TRUE(r.script.outcome());
    EXPECT_EQ(r.script.outcome()->kind, Kind::broken);
    EXPECT_EQ(r.script.outcome()->pattern, pattern);
    EXPECT_FALSE(r.script.outcome()->line.empty());  // why
    EXPECT_EQ(r.changes, 1);
    r.script.feed("X");  // decided: nothing more is searched
    EXPECT_EQ(r.script.outcome()->kind, Kind::broken);
  }
}

TEST(TerminalScript, TextBeyondTheWindowIsDropped) {
  // "AB", 64-byte fillers, "Z": 63 of them fit in the window with both ends.
  static_assert(MATCH_WINDOW == 64 * 64);
  for (int fillers : {63, 64}) {
    SCOPED_TRACE(fillers);
    for (bool lines : {false, true}) {
      Recorded r({expect("A[^Z]*Z")}, {"B[^Z]*Z"});
      r.script.feed("AB");
      const std::string filler = lines ? std::string(63, 'x') + "\n" : std::string(64, 'x');
      for (int i = 0; i < fillers; ++i) r.script.feed(filler);
      r.script.feed("Z");
      // Kept, the fail pattern wins; dropped, neither matches.
      if (fillers == 63) {
        ASSERT_TRUE(r.script.outcome());
        EXPECT_EQ(r.script.outcome()->kind, Kind::failed);
      } else {
        EXPECT_FALSE(r.script.outcome());
        EXPECT_TRUE(r.matches.empty());
      }
    }
  }
  // A long stretch in one feed keeps its end.
  Recorded r({expect("end")});
  r.script.feed(std::string(3 * MATCH_WINDOW, '.') + "end");
  EXPECT_EQ(r.matches.size(), 1u);
}

// The window is cut at a line start when one is near, so that ^ at the
// kept text's start is a real line start; else exactly MATCH_WINDOW stay.
TEST(ScriptText, TheWindowIsCutAtALineStartNearItsEdge) {
  ScriptText near;
  near.append(std::u32string(200, U'y') + U"\nB" + std::u32string(MATCH_WINDOW - 150, U'z'));
  near.bound();
  ASSERT_FALSE(near.text().empty());
  EXPECT_EQ(near.text().front(), U'B');
  EXPECT_EQ(near.text().size(), MATCH_WINDOW - 149);
  const auto found = near.search(compile_script_pattern("^Bz"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->begin, 0u);

  ScriptText far;
  far.append(std::u32string(2 * MATCH_WINDOW, U'y') + U"\nB");
  far.bound();
  EXPECT_EQ(far.text().size(), MATCH_WINDOW);
  EXPECT_FALSE(far.search(compile_script_pattern("^y")));  // mid-line, not a start
}

// The terminal reads up to 64 KiB at once: a match early in one such chunk
// counts like one at its end. Only text older than the chunk falls out.
TEST(TerminalScript, MatchEarlyInOneLongFeedIsFound) {
  const std::string chunk = "Hello" + std::string(4 * MATCH_WINDOW, '.');
  Recorded expects({expect("Hello")});
  expects.script.feed(chunk);
  EXPECT_EQ(expects.matches.size(), 1u);
  Recorded fails({}, {"Hello"});
  fails.script.feed(chunk);
  ASSERT_TRUE(fails.script.outcome());
  EXPECT_EQ(fails.script.outcome()->kind, Kind::failed);
}

TEST(TerminalScript, WaitEndsAtTheOutcomeFinishOrDeadline) {
  Recorded r({expect("go")});
  EXPECT_FALSE(r.script.wait(std::chrono::steady_clock::now()));
  std::thread feeder([&] { r.script.feed("go"); });
  const auto outcome = r.script.wait(std::nullopt);
  feeder.join();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, Kind::passed);

  Recorded unfinished({expect("never")});
  std::thread finisher([&] { unfinished.script.finish(); });
  EXPECT_FALSE(unfinished.script.wait(std::nullopt));
  finisher.join();
}

TEST(SendBytes, EscapesAndErrors) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
    std::string problem;
  };
  const Case cases[] = {
      {"", "", ""},
      {"ping\\r", "ping\r", ""},
      {"\\r\\n\\t\\\\", "\r\n\t\\", ""},
      {"\\\\r", "\\r", ""},
      {"\\x00\\x41\\xff\\xAb", std::string("\0A\xff\xab", 4), ""},
      {"\\x414", "A4", ""},
      {"a b\"'", "a b\"'", ""},
      {"a\\q", std::nullopt, "unknown escape \\q"},
      {"\\R", std::nullopt, "unknown escape \\R"},
      {"\\0", std::nullopt, "unknown escape \\0"},
      {"a\\", std::nullopt, "a \\ ends the text"},
      {"\\\\\\", std::nullopt, "a \\ ends the text"},
      {"\\x", std::nullopt, "\\x needs two hex digits"},
      {"\\x4", std::nullopt, "\\x needs two hex digits"},
      {"\\x4g", std::nullopt, "\\x needs two hex digits"},
      {"\\xg4", std::nullopt, "\\x needs two hex digits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string problem;
    const std::optional<Bytes> bytes = send_bytes(c.text, &problem);
    ASSERT_EQ(bytes.has_value(), c.bytes.has_value());
    if (bytes) {
      EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *c.bytes);
    }
    EXPECT_EQ(problem, c.problem);
  }
  EXPECT_FALSE(send_bytes("\\q"));  // without a place for the problem
}

TEST(SendText, GivesTheBytesBackAsSendTakesThem) {
  const std::string all = [] {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
  }();
  const Bytes bytes(all.begin(), all.end());
  EXPECT_EQ(send_bytes(send_text(bytes, bytes.size())), bytes);
  EXPECT_EQ(send_text(Bytes{'p', 'i', 'n', 'g', '\r', 0xC3, 0xBC}), "ping\\r\\xC3\\xBC");
  EXPECT_EQ(send_text(Bytes(40, 'a'), 4), "aaaa... (40 bytes)");
}

}  // namespace
}  // namespace qor
