/*
 * Tallies read-back bytes against the expected ones and words the outcome. Each added range raises
 * the counts of the same report, which keeps the details of the first fault only, in the order the
 * ranges were added. The message is built from those counts and that fault.
 */
#include "upload/verify_report.h"

#include <fmt/format.h>

#include <algorithm>

namespace qor {

void VerifyReport::add(const VerifyRange& range, std::span<const std::uint8_t> reply) {
  const std::size_t asked = range.expected.size();
  // With 10 bytes asked and 7 received, bytes 0 to 6 are compared and 7 to 9 count as missing.
  const std::size_t compared = std::min(asked, reply.size());
  total += asked;
  for (std::size_t i = 0; i < asked; ++i) {
    const bool arrived = i < compared;
    if (arrived && reply[i] == range.expected[i]) continue;
    if (arrived)
      ++differing;
    else
      ++missing;
    if (!first) {
      first = VerifyFault{range.address + static_cast<std::uint32_t>(i), range.expected[i],
                          arrived ? std::optional(reply[i]) : std::nullopt, reply.size(), asked};
    }
  }
}

// An empty reply makes every byte of the range missing.
void VerifyReport::add_unread(const VerifyRange& range) { add(range, {}); }

std::string verify_message(const VerifyReport& report) {
  if (report.passed()) return fmt::format("Verified {} bytes", report.total);
  // add() fills `first` at the first byte it counts as faulty, so a failed report has one.
  const VerifyFault& fault = *report.first;
  std::string first_line =
      fault.read ? fmt::format("Error: Verify failed at address {:06X}: wrote {:02X}, read {:02X}",
                               fault.address, fault.wrote, *fault.read)
                 : fmt::format(
                       "Error: Verify failed at address {:06X}: wrote {:02X}, read nothing (the "
                       "board sent {} of {} bytes)",
                       fault.address, fault.wrote, fault.reply_length, fault.asked);
  std::string second_line =
      report.missing == 0
          ? fmt::format("Error: {} of {} bytes differ", report.differing, report.total)
          : fmt::format("Error: {} of {} bytes differ, {} not read back", report.differing,
                        report.total, report.missing);
  return first_line + "\n" + second_line;
}

}  // namespace qor
