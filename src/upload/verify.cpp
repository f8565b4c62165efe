/*
 * Reads back from the board what an upload wrote and ends the run unless it all matches. For
 * memory, the records are first reduced to the final byte at each address and joined into ranges,
 * with one read per range; a flash image is a single range at FLASH_BASE. Replies go into a
 * VerifyReport beside the bytes expected, and report() turns that into the event and the verdict.
 */
#include "upload/verify.h"

#include <algorithm>

#include "base/run_error.h"
#include "link/hex.h"
#include "link/reads.h"
#include "link/wire_address.h"

namespace qor {
namespace {

constexpr std::uint32_t BOARD_ADDRESS_MASK = 0xFFFFFF;

// {"event":"verify","compared":N,"differing":K,"missing":M,"first":{...} or null}
void report_event(Output& out, const VerifyReport& report) {
  if (!out.wants_events()) return;
  EventValue first = nullptr;
  if (report.first) {
    EventFields fault;
    fault.push_back(event_field(events::verify::first_address,
                                static_cast<std::int64_t>(report.first->address)));
    fault.push_back(
        event_field(events::verify::first_wrote, std::string(hex_byte(report.first->wrote))));
    // Null marks a byte that never came back, which keeps it apart from one read as 0.
    fault.push_back(event_field(events::verify::first_read,
                                report.first->read
                                    ? EventValue(std::string(hex_byte(*report.first->read)))
                                    : EventValue(nullptr)));
    first = std::move(fault);
  }
  out.event(RunEvent{events::verify::name}
                .add(events::verify::compared, report.total)
                .add(events::verify::differing, report.differing)
                .add(events::verify::missing, report.missing)
                .add(events::verify::first, std::move(first)));
}

void report(QORSerial& link, const VerifyReport& report) {
  // The event goes out first, because end_run() does not return and a failed verify would
  // otherwise give none.
  report_event(link.out(), report);
  // Bytes that never came back are the board's silence, not a difference.
  if (!report.passed())
    end_run(verify_message(report),
            report.differing > 0 ? FailureKind::verify : FailureKind::no_answer);
  link.out().line(verify_message(report));
}

}  // namespace

std::vector<VerifyRange> memory_verify_ranges(std::span<const ZbinRecord> records) {
  // Every written byte with its address, in the order the board got them; a
  // stable sort by address keeps that order among equal addresses, so the
  // last one of each address is what the board holds.
  struct Written {
    std::uint32_t address;
    std::uint8_t value;
  };
  std::vector<Written> written;
  for (const ZbinRecord& record : records) {
    const std::uint32_t start = record.address_value();
    // A record of four bytes at 0xFFFFFE fills 0xFFFFFE, 0xFFFFFF, 0 and 1, so after the sort it
    // ends up in two ranges.
    for (std::size_t i = 0; i < record.data.size(); ++i)
      written.push_back(
          {static_cast<std::uint32_t>((start + i) & BOARD_ADDRESS_MASK), record.data[i]});
  }
  std::stable_sort(written.begin(), written.end(),
                   [](const Written& a, const Written& b) { return a.address < b.address; });

  std::vector<VerifyRange> ranges;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (i + 1 < written.size() && written[i + 1].address == written[i].address) continue;
    const std::uint32_t address = written[i].address;
    // A byte joins the last range only if it lies right behind it and the range has room.
    // Addresses 0x10, 0x11, 0x11, 0x13 give two bytes at 0x10 and one at 0x13; a run of 65536
    // bytes splits into 65535 and 1.
    const bool continues = !ranges.empty() &&
                           ranges.back().address + ranges.back().expected.size() == address &&
                           ranges.back().expected.size() < VERIFY_MEMORY_READ_MAX;
    if (!continues) ranges.push_back({address, {}});
    ranges.back().expected.push_back(written[i].value);
  }
  return ranges;
}

void verify_memory(QORSerial& link, std::span<const ZbinRecord> records) {
  VerifyReport result;
  bool answering = true;
  for (const VerifyRange& range : memory_verify_ranges(records)) {
    if (!answering) {
      result.add_unread(range);
      continue;
    }
    const long length = static_cast<long>(range.expected.size());
    const Bytes reply = read_memory_bytes(link, wire_address(range.address), length);
    result.add(range, reply);
    // Only a short reply stops the reads; after differing bytes the later ranges are still read
    // and compared.
    answering = reply.size() >= range.expected.size();
  }
  report(link, result);
}

void verify_flash(QORSerial& link, std::span<const std::uint8_t> image) {
  VerifyReport result;
  // An empty image wrote nothing, and a flash read cannot ask for 0 bytes.
  if (!image.empty()) {
    const VerifyRange range{FLASH_BASE, Bytes(image.begin(), image.end())};
    result.add(range, read_flash_bytes(link, static_cast<long>(image.size())));
  }
  // For an empty image the report is still blank, which counts as passed.
  report(link, result);
}

}  // namespace qor
