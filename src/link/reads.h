// Mode "read": a block of memory or flash, printed as a hex dump of whatever
// arrived before the line fell silent. A missing address or length, or a
// length too large for the command's field, prints its error and ends the run
// with status 1 before anything is sent.
//
// The plain reads underneath (read_memory_bytes, read_flash_bytes) send one
// read command and return the reply without printing anything; the verify
// after a write and the reads saved to a file use them too.
#pragma once

#include <optional>

#include "link/qor_serial.h"
#include "link/wire_address.h"

namespace qor {

// Rows labelled from the address the user gave.
void read_memory(QORSerial& link, const std::optional<WireAddress>& address, long length);
// Always from flash address 0.
void read_flash(QORSerial& link, long length);

// The checks and the "Reading from ..." lines of the two reads, then the
// bytes that arrived, for a caller that does something else than a dump.
Bytes read_memory_block(QORSerial& link, const std::optional<WireAddress>& address, long length);
Bytes read_flash_block(QORSerial& link, long length);

// The `read` event (--json) of a read: the length asked, the number of bytes
// that came and whether that is fewer (a reply cut short), then the board's
// bytes as hex, or the file they were saved to.
void read_event(Output& out, std::string_view memory, std::uint32_t address, long length,
                std::size_t received, EventValue bytes_or_file, bool saved);

// The bytes of one `read` event at most, so that its line stays well under
// the 4096 bytes a pipe takes in one piece, whatever the board's name.
constexpr long READ_EVENT_BYTES = 1024;

// The `read` events of the bytes that arrived for a read of `length` bytes
// at `address`: one for each READ_EVENT_BYTES, in order, each with its own
// address, the length asked of it and the bytes that came for it (fewer when
// the board fell silent; those beyond `length` in events of length 0).
void read_events(Output& out, std::string_view memory, std::uint32_t address, long length,
                 const Bytes& reply);

// One memory read command: `length` bytes (1 to 65535) at `address`. Returns
// the reply as it came: shorter than asked when the board stopped answering,
// longer when it sent more.
Bytes read_memory_bytes(QORSerial& link, const WireAddress& address, long length);
// One flash read command: `length` bytes (1 to 0xFFFFFF) from flash offset 0.
Bytes read_flash_bytes(QORSerial& link, long length);

}  // namespace qor
