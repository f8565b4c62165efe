// Mode "read" with -o FILE: the bytes read are saved to FILE instead of being
// dumped, and "Saved {N} bytes to {FILE}" is printed. FILE is a Z-bin file
// that writes the bytes back to where they were read (program/zbin_writer.h):
// a memory read to the address given with -a, a flash read to board address
// 0x8000, where flash offset 0 lies. A name ending in ".raw" (any case) gets
// the plain bytes.
//
// A reply shorter than asked saves nothing: "Error: Read {got} of {asked}
// bytes, nothing saved to {FILE}", status 1. Bytes beyond the asked length
// are not saved. The checks and lines of the plain reads (link/reads.h) come
// first.
#pragma once

#include <optional>

#include "link/qor_serial.h"
#include "link/wire_address.h"
#include "upload/replacing_file.h"

namespace qor {

void save_memory_read(QORSerial& link, const std::optional<WireAddress>& address, long length,
                      ReplacingFile& file);
void save_flash_read(QORSerial& link, long length, ReplacingFile& file);

// Whether FILE gets the plain bytes rather than a Z-bin file.
bool wants_raw_bytes(const std::string& path);

}  // namespace qor
