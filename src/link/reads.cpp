/*
 * Reads a block of board memory or flash in layers. The outer reads first pass a check that ends
 * the run on an unusable address or length, then a plain read that sends its command and collects
 * the reply, and they hand the bytes to the events before the hex dump. A short reply travels on
 * as data unless the link says it ends the step. The plain reads check no lengths themselves, so
 * their callers must bring one that fits the command's field.
 */
#include "link/reads.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "base/run_error.h"
#include "link/commands.h"
#include "link/hex.h"
#include "link/hex_dump.h"
#include "link/length_fields.h"
#include "link/missing_arguments.h"
#include "link/retry.h"

namespace qor {
namespace {

const std::array<std::string, 3> FLASH_START{"00", "00", "00"};

// A reply shorter than asked is the board's silence: with --strict, or in a
// retried read, it ends the read.
Bytes checked_reply(QORSerial& link, long length) {
  const auto asked = static_cast<std::size_t>(length);
  Bytes reply = link.read_reply(asked);
  // Both conditions matter: a short reply that does not end the step is returned as it came, and
  // the callers work from its real size.
  if (reply.size() < asked && link.ends_step(true)) {
    const std::string message = fmt::format("Error: Read {} of {} bytes", reply.size(), asked);
    link.out().line(message);
    link.passed_over(message, FailureKind::no_answer, true);
  }
  return reply;
}

}  // namespace

Bytes read_memory_bytes(QORSerial& link, const WireAddress& address, long length) {
  // The text names the step in the retry line, and the command is sent inside the lambda so that
  // every try asks afresh. Tokens 34, 12, 01 (low, high, bank) show as 0x011234.
  return retried(link, fmt::format("the read of {} bytes at 0x{:06X}", length, address_value(address)),
                 [&] {
                   link.write_bin_block(QOR_READ_MEM_COMMAND, address,
                                        length_tokens(LengthField::memory_read, length));
                   return checked_reply(link, length);
                 });
}

Bytes read_flash_bytes(QORSerial& link, long length) {
  return retried(link, fmt::format("the flash read of {} bytes", length), [&] {
    link.write_bin_block(QOR_READ_FLASH_COMMAND, FLASH_START,
                         length_tokens(LengthField::flash_read, length));
    return checked_reply(link, length);
  });
}

Bytes read_memory_block(QORSerial& link, const std::optional<WireAddress>& address, long length) {
  if (!address || length < 1)
    end_run(fmt::format("Error: {}", NO_READ_ADDRESS_OR_LENGTH), FailureKind::other);
  // Runs after the check for a length below 1, and before the first output, so a refused read
  // prints nothing but its error.
  if (auto error = length_field_error(LengthField::memory_read, length))
    end_run(*error, FailureKind::other);
  link.out().line("Reading from memory...");
  return read_memory_bytes(link, *address, length);
}

Bytes read_flash_block(QORSerial& link, long length) {
  Output& out = link.out();
  if (length < 1) end_run(fmt::format("Error: {}", NO_READ_LENGTH), FailureKind::other);
  if (auto error = length_field_error(LengthField::flash_read, length))
    end_run(*error, FailureKind::other);
  out.line("Reading from flash... ");
  out.line("Starting at address 0x0000");
  return read_flash_bytes(link, length);
}

void read_event(Output& out, std::string_view memory, std::uint32_t address, long length,
                std::size_t received, EventValue bytes_or_file, bool saved) {
  if (!out.wants_events()) return;
  out.event(RunEvent{events::read::name}
                .add(events::read::memory, std::string(memory))
                .add(events::read::address, address)
                .add(events::read::length, length)
                .add(events::read::received, received)
                .add(events::read::short_, received < static_cast<std::size_t>(length))
                .add(saved ? events::read::file : events::read::hex, std::move(bytes_or_file)));
}

void read_events(Output& out, std::string_view memory, std::uint32_t address, long length,
                 const Bytes& reply) {
  if (!out.wants_events()) return;
  const long reply_size = static_cast<long>(reply.size());
  long offset = 0;
  // With length 2500 and a 1500-byte reply, the events ask for 1024, 1024 and 452 bytes and report
  // 1024, 476 and 0 received, the last two short. With length 1024 and 1030 bytes, a second event
  // asks for 0 and carries the extra 6.
  do {
    const long asked = std::clamp(length - offset, 0L, READ_EVENT_BYTES);
    // Capped at the reply's size so that a piece wholly past its end is empty, not negative in
    // size.
    const long first = std::min(offset, reply_size);
    const long end = std::min(offset + READ_EVENT_BYTES, reply_size);
    read_event(out, memory, address + static_cast<std::uint32_t>(offset), asked,
               static_cast<std::size_t>(end - first),
               hex_text({reply.data() + first, static_cast<std::size_t>(end - first)}), false);
    offset += READ_EVENT_BYTES;
  } while (offset < length || offset < reply_size);
}

void read_memory(QORSerial& link, const std::optional<WireAddress>& address, long length) {
  Bytes reply = read_memory_block(link, address, length);
  // The address can be dereferenced here because read_memory_block ends the run when there is
  // none.
  read_events(link.out(), "memory", address_value(*address), length, reply);
  print_hex_dump(link.out(), reply, address_value(*address));
}

void read_flash(QORSerial& link, long length) {
  const Bytes reply = read_flash_block(link, length);
  read_events(link.out(), "flash", 0, length, reply);
  print_hex_dump(link.out(), reply, 0);
}

}  // namespace qor
