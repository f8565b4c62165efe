// The read-back after a write (--verify): what the upload wrote is read from
// the board again and compared with the file, before -x starts the program.
//
//   memory: the memory the records wrote, as the board should now hold it (a
//           later record overwrites an earlier one, as on the board), read in
//           runs of at most 65535 bytes, one memory read each;
//   flash:  the image, from flash offset 0, its whole length, in one flash read.
//
// All equal: "Verified {N} bytes" and the run goes on. Otherwise the two error
// lines of upload/verify_report.h and the run ends with status 1 (RunError).
// A read that comes back short fails; the reads after it are not sent, as the
// board has stopped answering.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "link/qor_serial.h"
#include "program/zbin.h"
#include "upload/verify_report.h"

namespace qor {

// Whether an upload reads back what it wrote.
enum class ReadBack { none, verify };

inline constexpr std::size_t VERIFY_MEMORY_READ_MAX = 65535;

// The memory the records leave behind, as runs of consecutive board addresses
// (24-bit, wrapping like the board's), each at most VERIFY_MEMORY_READ_MAX
// bytes, in address order. Pure.
std::vector<VerifyRange> memory_verify_ranges(std::span<const ZbinRecord> records);

void verify_memory(QORSerial& link, std::span<const ZbinRecord> records);
// `image` as the flash upload sent it (offset 0 is board address 0x8000).
void verify_flash(QORSerial& link, std::span<const std::uint8_t> image);

}  // namespace qor
