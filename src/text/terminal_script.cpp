/*
 * Runs a terminal script against the text the board sends. Each piece fed in is searched first for
 * the fail patterns, then for the expect now awaited; a match there releases the sends after it
 * into due_, where take_sends() collects them. The script's progress is guarded by lock_, and
 * callbacks run only after it is released. Once outcome_ is set, later text is ignored. Two free
 * functions turn escaped text into bytes and back.
 */
#include "text/terminal_script.h"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>
#include <utility>

namespace qor {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

TerminalScript::TerminalScript(std::vector<ScriptStep> steps,
                               std::vector<std::string> fail_patterns)
    : steps_(std::move(steps)) {
  for (const ScriptStep& step : steps_)
    if (step.kind == ScriptStep::Kind::expect)
      expects_.push_back({step.text, compile_script_pattern(step.text)});
  for (std::string& pattern : fail_patterns) {
    // Compiled before the push, because the moved string can no longer be relied on to hold the
    // pattern.
    ScriptRegex regex = compile_script_pattern(pattern);
    fails_.push_back({std::move(pattern), std::move(regex)});
  }
  expect_count_ = expects_.size();
  advance();
}

// Stops at an expect or at the end, so next_step_ rests on the step that expects_[next_expect_]
// belongs to. With send A, expect B, send C, the constructor queues A and stops at 1; the match of
// B steps to 2, and the call after it queues C.
void TerminalScript::advance() {
  while (next_step_ < steps_.size() && steps_[next_step_].kind == ScriptStep::Kind::send) {
    const std::string& text = steps_[next_step_].text;
    due_.emplace_back(text.begin(), text.end());
    ++next_step_;
  }
}

void TerminalScript::feed(std::string_view utf8) {
  std::u32string text;
  {
    // The decoder keeps state between calls, hence the lock; it must be released before the other
    // feed(), which takes the same non-recursive mutex.
    std::lock_guard hold(lock_);
    text = decoder_.decode({reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()});
  }
  feed(text);
}

void TerminalScript::feed(std::u32string_view text) {
  bool changed = false;
  std::vector<Match> matches;
  if (text.empty()) return;
  {
    std::lock_guard hold(lock_);
    if (outcome_) return;
    // A long chunk is searched a window at a time, each piece with the text
    // kept before it, so that a match anywhere in it is seen and no search
    // covers more than twice the window.
    while (!outcome_ && !text.empty()) {
      const std::u32string_view piece = text.substr(0, MATCH_WINDOW);
      text.remove_prefix(piece.size());
      seen_.append(piece);
      try {
        search(piece, matches);
      } catch (const std::runtime_error& error) {
        // Too complex to search (Boost.Regex bounds the work of a search).
        outcome_ = ScriptOutcome{ScriptOutcome::Kind::broken, searching_, error.what()};
      }
      seen_.bound();
      unmatched_.bound();
    }
    changed = outcome_.has_value() || !matches.empty();
  }
  // Called without lock_, so a callback can use take_sends() or outcome() without deadlock.
  // Matches found before a search broke are reported too.
  for (const auto& [index, pattern, matched] : matches)
    if (matched_) matched_(index, pattern, matched);
  if (changed) {
    settled_.notify_all();
    if (changed_) changed_();
  }
}

void TerminalScript::search(std::u32string_view text, std::vector<Match>& matches) {
  // Fail patterns go first: if one piece holds both a fail text and the last awaited text, the
  // session fails.
  for (const Pattern& fail : fails_) {
    searching_ = fail.text;
    const auto found = seen_.search(fail.regex);
    if (!found) continue;
    outcome_ = ScriptOutcome{ScriptOutcome::Kind::failed, fail.text,
                             seen_.line_around(found->begin, found->end)};
    return;
  }
  // Holds only for a script without expects, since the last match sets outcome_ and feed() then
  // stops; such a script never passes.
  if (next_expect_ == expects_.size()) return;
  unmatched_.append(text);
  while (next_expect_ < expects_.size()) {
    const Pattern& expect = expects_[next_expect_];
    searching_ = expect.text;
    const auto found = unmatched_.search(expect.regex);
    if (!found) return;
    std::string matched;
    // Copied out first: drop_until() shifts the text, after which the offsets in found no longer
    // fit.
    append_utf8(matched, unmatched_.text().substr(found->begin, found->end - found->begin));
    matches.emplace_back(next_expect_ + 1, expect.text, std::move(matched));
    unmatched_.drop_until(found->end);
    ++next_expect_;
    ++next_step_;  // the expect step itself
    advance();
  }
  outcome_ = ScriptOutcome{ScriptOutcome::Kind::passed, {}, {}};
}

std::vector<Bytes> TerminalScript::take_sends() {
  std::lock_guard hold(lock_);
  return std::exchange(due_, {});
}

std::optional<ScriptOutcome> TerminalScript::outcome() const {
  std::lock_guard hold(lock_);
  return outcome_;
}

std::optional<ScriptOutcome> TerminalScript::wait(
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock hold(lock_);
  const auto done = [this] { return outcome_.has_value() || finished_; };
  if (deadline)
    settled_.wait_until(hold, *deadline, done);
  else
    settled_.wait(hold, done);
  return outcome_;
}

void TerminalScript::finish() {
  {
    std::lock_guard hold(lock_);
    // Set under lock_, so a waiter cannot miss it between testing done and going to sleep.
    // outcome_ stays as it was, so wait() may return nothing.
    finished_ = true;
  }
  settled_.notify_all();
}

std::string TerminalScript::awaited() const {
  std::lock_guard hold(lock_);
  return next_expect_ < expects_.size() ? expects_[next_expect_].text : std::string();
}

std::optional<Bytes> send_bytes(std::string_view text, std::string* problem) {
  Bytes bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes.push_back(static_cast<std::uint8_t>(text[i]));
      continue;
    }
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (next) {
      case 'r': bytes.push_back('\r'); ++i; continue;
      case 'n': bytes.push_back('\n'); ++i; continue;
      case 't': bytes.push_back('\t'); ++i; continue;
      case '\\': bytes.push_back('\\'); ++i; continue;
      case 'x': {
        const int high = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
        const int low = i + 3 < text.size() ? hex_value(text[i + 3]) : -1;
        if (high < 0 || low < 0) {
          if (problem) *problem = "\\x needs two hex digits";
          return std::nullopt;
        }
        // For \x0D this is 0 * 16 + 13 = 13; the 3 added below and the loop's own step pass all
        // four characters.
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        i += 3;
        continue;
      }
      default:
        if (problem)
          *problem = next == '\0' ? std::string("a \\ ends the text")
                                  : fmt::format("unknown escape \\{}", next);
        return std::nullopt;
    }
  }
  return bytes;
}

std::string send_text(std::span<const std::uint8_t> bytes, std::size_t shown) {
  std::string text;
  for (const std::uint8_t byte : bytes.first(std::min(shown, bytes.size()))) {
    switch (byte) {
      case '\r': text += "\\r"; break;
      case '\n': text += "\\n"; break;
      case '\t': text += "\\t"; break;
      case '\\': text += "\\\\"; break;
      // Two hex digits are written each time, so 0x1B followed by '2' becomes \x1B2 and
      // send_bytes() reads both bytes back.
      default:
        if (byte >= 0x20 && byte < 0x7f)
          text.push_back(static_cast<char>(byte));
        else
          text += fmt::format("\\x{:02X}", byte);
    }
  }
  if (bytes.size() > shown) text += fmt::format("... ({} bytes)", bytes.size());
  return text;
}

}  // namespace qor
