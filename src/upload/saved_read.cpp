/*
 * Reads a block of the board's memory or flash and commits it to a ReplacingFile, either as plain
 * bytes or wrapped as a Z-bin file. Both entry points fetch the whole reply first and hand it to
 * save(), which checks its length before commit(), so a short reply ends the run with nothing
 * written.
 */
#include "upload/saved_read.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "base/run_error.h"
#include "link/reads.h"
#include "program/zbin.h"
#include "program/zbin_writer.h"

namespace qor {
namespace {

void save(QORSerial& link, const Bytes& reply, long length, std::uint32_t address,
          ReplacingFile& file, std::string_view memory) {
  const auto asked = static_cast<std::size_t>(length);
  if (reply.size() < asked)
    end_run(fmt::format("Error: Read {} of {} bytes, nothing saved to {}", reply.size(), asked,
                        file.display_name()),
            FailureKind::no_answer);
  const std::span<const std::uint8_t> bytes = std::span(reply).first(asked);
  // The event and the "Saved" line come after commit(), which ends the run when a write fails, so
  // neither reports a file that was not written.
  file.commit(wants_raw_bytes(file.path()) ? Bytes(bytes.begin(), bytes.end())
                                           : zbin_file_bytes(address, bytes));
  // A flash read's address is the flash offset, 0, as the dump labels it.
  read_event(link.out(), memory, memory == "flash" ? 0 : address, length, reply.size(),
             file.display_name(), true);
  link.out().line(fmt::format("Saved {} bytes to {}", asked, file.display_name()));
}

}  // namespace

bool wants_raw_bytes(const std::string& path) {
  constexpr std::string_view RAW = ".raw";
  // A shorter name is turned away first, as path.end() - RAW.size() would point before its start.
  if (path.size() < RAW.size()) return false;
  return std::equal(RAW.begin(), RAW.end(), path.end() - RAW.size(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

void save_memory_read(QORSerial& link, const std::optional<WireAddress>& address, long length,
                      ReplacingFile& file) {
  const Bytes reply = read_memory_block(link, address, length);
  save(link, reply, length, address_value(*address), file, "memory");
}

void save_flash_read(QORSerial& link, long length, ReplacingFile& file) {
  const Bytes reply = read_flash_block(link, length);
  save(link, reply, length, FLASH_BASE, file, "flash");
}

}  // namespace qor
