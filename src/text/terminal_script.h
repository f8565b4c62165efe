// A script for the terminal (--expect, --fail, --send, --timeout): what to
// send to the board and which of its texts to wait for, in order, and which
// texts end the session as failed.
//
// The steps run in the order given: a send is due once every expect before
// it has matched (sends before the first expect at once); an expect waits
// for its pattern in the text the board sends, as the terminal shows it
// (decoded and filtered, before time stamps). A match may span chunks and
// lines; text up to the end of a match is never searched again for the
// expects after it. Every fail pattern is searched in all the text the board
// sent; the first match ends the session as failed. When every expect has
// matched (and there was one) the session has passed. Text kept for matching
// is bounded (MATCH_WINDOW): a match must fit in it. The patterns match
// characters (script_pattern.h); ^ and $ match only at the starts and ends
// of the board's lines, and the end of the text so far is neither a line end
// nor a word end (script_text.h).
//
// Threads: feed() on "rx"; take_sends() on "tx"; outcome(), wait() and
// finish() from any thread. `changed` (set before the terminal starts) is
// called on "rx" whenever sends fell due or the outcome was reached, so that
// "tx" can be woken; `matched` on "rx" for each expect that matched.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/bytes.h"
#include "text/encoding_utf8.h"
#include "text/script_pattern.h"
#include "text/script_text.h"

namespace qor {

struct ScriptStep {
  enum class Kind { send, expect };
  Kind kind;
  std::string text;  // a send's bytes (escapes done); an expect's pattern
};

struct ScriptOutcome {
  enum class Kind { passed, failed, broken };
  Kind kind;
  std::string pattern;  // the fail pattern that matched; the one that broke
  std::string line;     // the line that held the match, as far as it came;
                        // why the pattern could not be searched
};

class TerminalScript {
 public:
  // The patterns are ECMAScript regular expressions (Boost.Regex: its
  // matching is bounded in time and memory, so no text can hang or crash
  // it); boost::regex_error for one that is not. A pattern whose search
  // grows too complex on the board's text ends the session as broken.
  TerminalScript(std::vector<ScriptStep> steps, std::vector<std::string> fail_patterns);

  void on_changed(std::function<void()> changed) { changed_ = std::move(changed); }
  void on_matched(std::function<void(std::size_t index, const std::string& pattern,
                                     const std::string& text)>
                      matched) {
    matched_ = std::move(matched);
  }

  // The board's text, as shown.
  void feed(std::u32string_view text);
  // The board's bytes read as UTF-8 (in raw mode): a character cut off at
  // the end is completed by the next feed, and a byte that is not UTF-8 is
  // U+FFFD.
  void feed(std::string_view utf8);
  // The sends due and not yet taken, in order.
  std::vector<Bytes> take_sends();

  std::optional<ScriptOutcome> outcome() const;
  // Waits until the outcome, finish(), or `deadline` (none: no limit).
  // Returns the outcome if there is one.
  std::optional<ScriptOutcome> wait(
      std::optional<std::chrono::steady_clock::time_point> deadline);
  // Ends a wait(): the terminal ended in another way.
  void finish();

  bool has_expects() const { return expect_count_ > 0; }
  // The pattern being waited for; empty when none is.
  std::string awaited() const;

 private:
  struct Pattern {
    std::string text;
    ScriptRegex regex;
  };
  using Match = std::tuple<std::size_t, std::string, std::string>;  // index, pattern, text
  void advance();  // takes the steps now due, under lock_
  // The searches for the text just fed, under lock_: the fail patterns in
  // seen_, then the expects in unmatched_.
  void search(std::u32string_view text, std::vector<Match>& matches);
  void settle(std::optional<ScriptOutcome> outcome);

  std::vector<ScriptStep> steps_;
  std::vector<Pattern> expects_;  // one per expect step, in order
  std::vector<Pattern> fails_;
  std::size_t expect_count_ = 0;

  mutable std::mutex lock_;
  std::condition_variable settled_;
  std::size_t next_step_ = 0;      // the first step not yet done
  std::size_t next_expect_ = 0;    // index into expects_
  std::vector<Bytes> due_;         // sends due, not taken
  ScriptText unmatched_;           // text after the last expect's match
  ScriptText seen_;                // recent text, for the fail patterns
  Utf8Decoder decoder_;            // for the bytes of feed(std::string_view)
  std::optional<ScriptOutcome> outcome_;
  std::string searching_;  // the pattern being searched, should it break
  bool finished_ = false;
  std::function<void()> changed_;
  std::function<void(std::size_t, const std::string&, const std::string&)> matched_;
};

// A --send text's bytes: the text as given, with \r, \n, \t, \\ and \xHH
// (two hex digits) replaced. Nothing for another escape or a \x without two
// hex digits; `problem` then says which.
std::optional<Bytes> send_bytes(std::string_view text, std::string* problem = nullptr);
// The other way: bytes as a --send text that gives them (\r, \n, \t, \\,
// and \xHH for any other byte outside printable ASCII). Only the first
// `shown` bytes are, then "... (N bytes)".
std::string send_text(std::span<const std::uint8_t> bytes, std::size_t shown = 32);

}  // namespace qor
