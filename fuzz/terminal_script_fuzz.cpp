// The terminal's script (--expect, --fail, --send) on any patterns and any
// text from the board, fed in pieces of any size.
//
// Input: one byte of counts (bits 0-1: up to 3 expects; bits 2-3: up to 3
// fails; bits 4-7: which expects have a send before them), the patterns
// (libFuzzer's random-length strings), then the text, cut into pieces.
//
// Properties: a pattern is refused only with boost::regex_error, as the
// command line refuses it; feeding never throws, crashes or hangs (a search
// too complex for the text ends the script as broken); the expects match
// one after another, each reported once with its own index and pattern;
// the sends fall due in order, each once its expect before it matched; an
// outcome, once reached, stays; passed means every expect matched; failed
// names a fail pattern and one line without control characters; broken
// names one of the patterns.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "text/terminal_script.h"

namespace {

constexpr std::size_t LONGEST_PATTERN = 48;
constexpr std::size_t LONGEST_PIECE = 2 * qor::MATCH_WINDOW;

bool same(const qor::ScriptOutcome& a, const qor::ScriptOutcome& b) {
  return a.kind == b.kind && a.pattern == b.pattern && a.line == b.line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto counts = input.ConsumeIntegral<std::uint8_t>();
  const std::size_t expect_count = counts & 3u;
  const std::size_t fail_count = (counts >> 2) & 3u;

  std::vector<qor::ScriptStep> steps;
  std::vector<std::string> expects, fails, sends;
  std::vector<std::size_t> sends_before;  // per expect: the sends due once it is waited for
  for (std::size_t i = 0; i < expect_count; ++i) {
    if ((counts >> (4 + i)) & 1u) {
      sends.push_back("send " + std::to_string(i));
      steps.push_back({qor::ScriptStep::Kind::send, sends.back()});
    }
    sends_before.push_back(sends.size());
    expects.push_back(input.ConsumeRandomLengthString(LONGEST_PATTERN));
    steps.push_back({qor::ScriptStep::Kind::expect, expects.back()});
  }
  if ((counts >> 7) & 1u) {
    sends.push_back("last send");
    steps.push_back({qor::ScriptStep::Kind::send, sends.back()});
  }
  for (std::size_t i = 0; i < fail_count; ++i)
    fails.push_back(input.ConsumeRandomLengthString(LONGEST_PATTERN));

  std::optional<qor::TerminalScript> script;
  try {
    script.emplace(steps, fails);
  } catch (const boost::regex_error&) {
    return 0;  // the command line refuses it too
  }

  std::vector<std::size_t> matched;  // the indexes reported, in order
  script->on_matched([&](std::size_t index, const std::string& pattern, const std::string&) {
    FUZZ_CHECK(index >= 1 && index <= expects.size());
    FUZZ_CHECK(pattern == expects[index - 1]);
    matched.push_back(index);
  });

  std::vector<std::string> taken;
  const auto take = [&] {
    for (const qor::Bytes& bytes : script->take_sends())
      taken.emplace_back(bytes.begin(), bytes.end());
  };
  std::optional<qor::ScriptOutcome> reached;
  while (input.remaining_bytes() > 0) {
    const auto length = input.ConsumeIntegralInRange<std::size_t>(1, LONGEST_PIECE);
    script->feed(input.ConsumeBytesAsString(length));
    take();

    for (std::size_t i = 0; i < matched.size(); ++i) FUZZ_CHECK(matched[i] == i + 1);
    // The sends due: those before the expect now waited for, all after the last.
    const std::size_t due =
        matched.size() < expects.size() ? sends_before[matched.size()] : sends.size();
    FUZZ_CHECK(taken.size() == due);
    FUZZ_CHECK(std::equal(taken.begin(), taken.end(), sends.begin()));

    const std::optional<qor::ScriptOutcome> outcome = script->outcome();
    if (reached) FUZZ_CHECK(outcome && same(*outcome, *reached));
    reached = outcome;
    if (!outcome) {
      FUZZ_CHECK(expects.empty() || matched.size() < expects.size());
      FUZZ_CHECK(script->awaited() ==
                 (matched.size() < expects.size() ? expects[matched.size()] : std::string()));
      continue;
    }
    switch (outcome->kind) {
      case qor::ScriptOutcome::Kind::passed:
        FUZZ_CHECK(!expects.empty() && matched.size() == expects.size());
        break;
      case qor::ScriptOutcome::Kind::failed:
        FUZZ_CHECK(std::find(fails.begin(), fails.end(), outcome->pattern) != fails.end());
        FUZZ_CHECK(std::none_of(outcome->line.begin(), outcome->line.end(), [](char c) {
          const auto byte = static_cast<unsigned char>(c);
          return (byte < 0x20 && c != '\t') || byte == 0x7F;
        }));
        break;
      case qor::ScriptOutcome::Kind::broken:
        FUZZ_CHECK(std::find(fails.begin(), fails.end(), outcome->pattern) != fails.end() ||
                   std::find(expects.begin(), expects.end(), outcome->pattern) != expects.end());
        FUZZ_CHECK(!outcome->line.empty());
        break;
    }
  }
  script->finish();
  return 0;
}
