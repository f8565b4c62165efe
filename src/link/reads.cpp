#include "link/reads.h"

#include <array>

#include "base/run_error.h"
#include "link/commands.h"
#include "link/hex_dump.h"
#include "link/length_fields.h"

namespace qor {
namespace {

const std::array<std::string, 3> FLASH_START{"00", "00", "00"};

}  // namespace

Bytes read_memory_bytes(QORSerial& link, const WireAddress& address, long length) {
  link.write_bin_block(QOR_READ_MEM_COMMAND, address,
                       length_tokens(LengthField::memory_read, length));
  return link.read_reply(static_cast<std::size_t>(length));
}

Bytes read_flash_bytes(QORSerial& link, long length) {
  link.write_bin_block(QOR_READ_FLASH_COMMAND, FLASH_START,
                       length_tokens(LengthField::flash_read, length));
  return link.read_reply(static_cast<std::size_t>(length));
}

Bytes read_memory_block(QORSerial& link, const std::optional<WireAddress>& address, long length) {
  if (!address || length < 1)
    end_run("Error: you must provide the address and the length with which to read from");
  if (auto error = length_field_error(LengthField::memory_read, length)) end_run(*error);
  link.out().line("Reading from memory...");
  return read_memory_bytes(link, *address, length);
}

Bytes read_flash_block(QORSerial& link, long length) {
  Output& out = link.out();
  if (length < 1) end_run("Error: you must provide the length of data to read");
  if (auto error = length_field_error(LengthField::flash_read, length)) end_run(*error);
  out.line("Reading from flash... ");
  out.line("Starting at address 0x0000");
  return read_flash_bytes(link, length);
}

void read_memory(QORSerial& link, const std::optional<WireAddress>& address, long length) {
  Bytes reply = read_memory_block(link, address, length);
  print_hex_dump(link.out(), reply, address_value(*address));
}

void read_flash(QORSerial& link, long length) {
  print_hex_dump(link.out(), read_flash_block(link, length), 0);
}

}  // namespace qor
