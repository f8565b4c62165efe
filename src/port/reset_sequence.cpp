/*
 * Turns a reset written as a name or as space-separated steps into a list of steps, and plays that
 * list on a port's DTR, RTS and BREAK. Names are looked up in a table of ready-made sequences, and
 * other text is parsed step by step, the first bad step giving the fault message. Around a reset,
 * held_lines must run before perform_reset, because it reads the line states that perform_reset
 * puts back after the last step.
 */
#include "port/reset_sequence.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace qor {
namespace {

using Kind = ResetStep::Kind;

// Shown in the fault messages only; parse_step doesn't read it, so a new form has to be added in
// both places.
constexpr std::string_view STEP_FORMS = "D0 D1 R0 R1 U00 U01 U10 U11 B0 B1 W<ms>";

std::string_view state_word(bool active) { return active ? "active" : "inactive"; }

// Meant for dtr and rts alone: any kind other than rts sets the dtr field.
ResetStep line(Kind kind, bool active) {
  ResetStep step{.kind = kind};
  (kind == Kind::rts ? step.rts : step.dtr) = active;
  return step;
}

ResetStep both(bool dtr, bool rts) { return {.kind = Kind::both, .dtr = dtr, .rts = rts}; }

ResetStep wait_step(std::chrono::milliseconds length) {
  return {.kind = Kind::wait, .wait = length};
}

// Three settings of `first`, `second`, `first`, each followed by the step's
// wait.
ResetSequence pulse(ResetStep first, ResetStep second) {
  // With D0 and D1 this gives D0, wait, D1, wait, D0, wait; the last wait passes before
  // perform_reset restores the held lines.
  const ResetStep pause = wait_step(RESET_STEP);
  return {{first, pause, second, pause, first, pause}};
}

// The order matters: the first entry is the default sequence, and reset_sequence_names lists the
// names in this order. Built on first use and kept for the whole run, so references into it stay
// valid.
const std::vector<std::pair<std::string_view, ResetSequence>>& named_sequences() {
  static const std::vector<std::pair<std::string_view, ResetSequence>> named{
      {"dtr", pulse(line(Kind::dtr, false), line(Kind::dtr, true))},
      {"rts", pulse(line(Kind::rts, false), line(Kind::rts, true))},
      {"dtr-inverted", pulse(line(Kind::dtr, true), line(Kind::dtr, false))},
      {"rts-inverted", pulse(line(Kind::rts, true), line(Kind::rts, false))},
      {"both", pulse(both(false, false), both(true, true))},
      {"none", {}},
  };
  return named;
}

bool binary(char c) { return c == '0' || c == '1'; }

// Accepts one step without spaces, in upper case only; nullopt for anything else. In the U form
// the first digit is DTR and the second RTS, so U01 means DTR inactive and RTS active.
std::optional<ResetStep> parse_step(std::string_view text) {
  if (text.size() == 2 && binary(text[1])) {
    const bool active = text[1] == '1';
    switch (text[0]) {
      case 'D':
        return line(Kind::dtr, active);
      case 'R':
        return line(Kind::rts, active);
      case 'B':
        return ResetStep{.kind = Kind::brk, .brk = active};
      default:
        break;
    }
  }
  if (text.size() == 3 && text[0] == 'U' && binary(text[1]) && binary(text[2]))
    return both(text[1] == '1', text[2] == '1');
  // The size limit allows one to five digits, so the sum below stays at or under 99999 and can't
  // overflow a long, however long the text is.
  if (text.size() >= 2 && text.size() <= 6 && text[0] == 'W' &&
      std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    long ms = 0;
    for (char c : text.substr(1)) ms = ms * 10 + (c - '0');
    if (ms <= LONGEST_RESET_WAIT.count()) return wait_step(std::chrono::milliseconds(ms));
  }
  return std::nullopt;
}

}  // namespace

// Writes the form parse_step reads, so U10 parses to a step whose text is U10 again. The wait case
// leaves the switch for the return after it.
std::string ResetStep::text() const {
  switch (kind) {
    case Kind::dtr:
      return dtr ? "D1" : "D0";
    case Kind::rts:
      return rts ? "R1" : "R0";
    case Kind::both:
      return fmt::format("U{}{}", dtr ? 1 : 0, rts ? 1 : 0);
    case Kind::brk:
      return brk ? "B1" : "B0";
    case Kind::wait:
      break;
  }
  return fmt::format("W{}", wait.count());
}

std::string ResetStep::description() const {
  switch (kind) {
    case Kind::dtr:
      return fmt::format("DTR {}", state_word(dtr));
    case Kind::rts:
      return fmt::format("RTS {}", state_word(rts));
    case Kind::both:
      return fmt::format("DTR {}, RTS {}", state_word(dtr), state_word(rts));
    case Kind::brk:
      return brk ? "BREAK on" : "BREAK off";
    case Kind::wait:
      break;
  }
  return fmt::format("wait {} ms", wait.count());
}

// True as soon as a step sets RTS, even to inactive: the named sequence "both" counts, "dtr" does
// not.
bool ResetSequence::uses_rts() const {
  return std::any_of(steps.begin(), steps.end(), [](const ResetStep& step) {
    return step.kind == Kind::rts || step.kind == Kind::both;
  });
}

const ResetSequence& default_reset_sequence() { return named_sequences().front().second; }

const std::vector<std::string_view>& reset_sequence_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> list;
    for (const auto& [name, sequence] : named_sequences()) list.push_back(name);
    return list;
  }();
  return names;
}

// A name must be the whole text, without spaces around it, and can't be mixed with steps. The
// fault is written only when nullopt is returned. The name "none" gives a valid sequence without
// steps, while empty or blank text is a fault.
std::optional<ResetSequence> parse_reset_sequence(std::string_view text, std::string& fault) {
  for (const auto& [name, sequence] : named_sequences())
    if (text == name) return sequence;
  ResetSequence sequence;
  std::size_t number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    // find gives npos for the last step, which min turns into the end of the text. As text[at] is
    // not a space, the step has at least one character, so front() below is valid.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view written = text.substr(at, end - at);
    ++number;
    const std::optional<ResetStep> step = parse_step(written);
    if (!step) {
      // Chooses the message: W followed by digits alone is told the longest wait, while a bare W
      // or "W5x" gets the list of forms. Steps are numbered from 1, so in "D0 W5x" the fault names
      // step 2.
      const bool wait = written.front() == 'W' && written.size() > 1 &&
                        written.find_first_not_of("0123456789", 1) == std::string_view::npos;
      fault = wait ? fmt::format("step {} '{}' waits longer than {} ms", number, written,
                                 LONGEST_RESET_WAIT.count())
                   : fmt::format("step {} '{}' is not one of {}", number, written, STEP_FORMS);
      return std::nullopt;
    }
    sequence.steps.push_back(*step);
    at = end;
  }
  if (sequence.steps.empty()) {
    fault = fmt::format("no steps: give a name ({}) or steps ({})",
                        fmt::join(reset_sequence_names(), ", "), STEP_FORMS);
    return std::nullopt;
  }
  return sequence;
}

// A line whose setting is unset or false gets nullopt, and perform_reset then leaves it as the
// last step set it.
HeldLines held_lines(const SerialPort& port) {
  const LineSettings& settings = port.settings();
  return {settings.dtr ? std::optional<bool>(port.dtr()) : std::nullopt,
          settings.rts ? std::optional<bool>(port.rts()) : std::nullopt};
}

// The caller supplies the waiting, so `wait` must be callable if the sequence has a wait step;
// `done` may be empty and otherwise runs after each step, waits included.
void perform_reset(SerialPort& port, const ResetSequence& sequence, const HeldLines& held,
                   const std::function<void(std::chrono::milliseconds)>& wait,
                   const std::function<void(const ResetStep&)>& done) {
  for (const ResetStep& step : sequence.steps) {
    switch (step.kind) {
      case Kind::dtr:
        port.set_dtr(step.dtr);
        break;
      case Kind::rts:
        port.set_rts(step.rts);
        break;
      case Kind::both:
        // DTR changes before RTS, in two separate calls, so the lines pass briefly through a mixed
        // state.
        port.set_dtr(step.dtr);
        port.set_rts(step.rts);
        break;
      case Kind::brk:
        port.set_break(step.brk);
        break;
      case Kind::wait:
        wait(step.wait);
        break;
    }
    if (done) done(step);
  }
  // Only DTR and RTS are put back, and `done` isn't told of it. This runs for an empty sequence
  // too.
  if (held.dtr) port.set_dtr(*held.dtr);
  if (held.rts) port.set_rts(*held.rts);
}

}  // namespace qor
