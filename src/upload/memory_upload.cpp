/*
 * Sends a program's records into board memory, one block per record. The whole stream is walked
 * first, so a broken one ends the run before anything is sent. One Progress spans all records,
 * while each record is retried by itself; read-back and start follow once the progress line is
 * gone.
 */
#include "upload/memory_upload.h"

#include <fmt/format.h>

#include "base/run_error.h"
#include "link/commands.h"
#include "link/hex_dump.h"
#include "link/retry.h"
#include "program/zbin.h"
#include "upload/line_drain.h"
#include "upload/send_block.h"

namespace qor {

void memory_upload(QORSerial& link, const std::string& filename, const Bytes& records, bool execute,
                   Env& env, ReadBack read_back) {
  Output& out = link.out();
  const ZbinWalk walk = memory_records(records);
  if (walk.error) end_run(zbin_error_message(filename, *walk.error), FailureKind::program_file);

  out.line(fmt::format("Writing contents of {} to memory...", filename));
  // The first record's address, in wire order, even when that record is the
  // zero-length one that ends the program.
  const std::span<const std::uint8_t> start = std::span(records).first(3);

  std::size_t total = 0;
  for (const ZbinRecord& record : walk.records) total += record.length;
  {
    // Declared before progress so that it outlives it: the Progress destructor may still report
    // the erased line to this notice.
    InterruptNotice interrupt(UPLOAD_INTERRUPTED);
    ProgressDisplay display = progress_display(env, link.verbose());
    display.interrupt = &interrupt;
    display.events = &out;
    Progress progress(display, env, total, line_bytes_per_second(link.serial()));
    for (std::size_t i = 0; i < walk.records.size(); ++i) {
      const ZbinRecord& record = walk.records[i];
      progress.hide();
      out.line(fmt::format("Writing 0x{:04X} ({}) bytes to address 0x{:06X}", record.length,
                           record.length, record.address_value()));
      if (out.wants_events())
        out.event(RunEvent{events::record::name}
                      .add(events::record::index, i + 1)
                      .add(events::record::address, record.address_value())
                      .add(events::record::length, record.length));
      if (link.verbose() > 0) print_data_dump(out, record.data, record.address_value() & 0xFFFF);
      const std::size_t sent_before = progress.sent();
      retried(link, fmt::format("record {} at 0x{:06X}", i + 1, record.address_value()), [&] {
        // A new try counts from the record's first byte again: with 300 bytes sent before it and
        // 40 counted in a failed try, sent() goes from 340 back to 300.
        progress.rewind_to(sent_before);
        send_block(link, QOR_WRITE_MEM_COMMAND, record.address, record.length_bytes, record.data,
                   progress, env);
      });
    }
  }

  if (read_back == ReadBack::verify) verify_memory(link, walk.records);

  if (execute) {
    // The low byte comes first in wire order, so the bytes 00 80 01 are printed as 0x018000.
    out.line(fmt::format("\nExecuting program at address 0x{:02x}{:02x}{:02x} in memory", start[2],
                         start[1], start[0]));
    // send_block takes a Progress; this one has no stream, status line or events, so it shows
    // nothing.
    Progress unseen(ProgressDisplay{}, env, 0);
    send_block(link, QOR_EXECUTE_MEM_COMMAND, start, {}, {}, unseen, env);
  }
}

}  // namespace qor
