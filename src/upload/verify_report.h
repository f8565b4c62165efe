// Comparing what was written with what the board reads back, and the words
// for the outcome. Pure: the reads themselves are in upload/verify.h.
//
// A read-back is checked range by range. A byte that came back different
// counts as differing; a byte the board never sent (its reply ended early)
// counts as not read back, so a board that stops answering fails the verify
// instead of passing it. Extra bytes after the asked length are ignored.
//
// Outcome texts:
//   all equal:   "Verified {N} bytes"
//   otherwise:   "Error: Verify failed at address {A}: wrote {W}, read {R}"
//                "Error: {K} of {N} bytes differ"
// with A the board address of the first faulty byte (six upper-case hex
// digits, bank byte first) and W, R two upper-case hex digits. When the
// first fault is a missing byte, its line says how much of that read came
// back; when bytes are missing, the second line says how many.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace qor {

// A stretch of the board that the read-back checks: its board address and the
// bytes that should be there.
struct VerifyRange {
  std::uint32_t address = 0;
  Bytes expected;
};

struct VerifyFault {
  std::uint32_t address = 0;
  std::uint8_t wrote = 0;
  std::optional<std::uint8_t> read;  // nothing: the reply ended before this byte
  std::size_t reply_length = 0;      // of the read that held the fault
  std::size_t asked = 0;
};

struct VerifyReport {
  std::size_t total = 0;      // bytes checked
  std::size_t differing = 0;  // came back different
  std::size_t missing = 0;    // never came back
  std::optional<VerifyFault> first;

  bool passed() const { return differing == 0 && missing == 0; }
  // Adds one range and the reply of its read.
  void add(const VerifyRange& range, std::span<const std::uint8_t> reply);
  // Adds a range that was not read at all (an earlier read came back short).
  void add_unread(const VerifyRange& range);
};

// "Verified {N} bytes" for a passed report, else the two error lines joined
// by a line end.
std::string verify_message(const VerifyReport& report);

}  // namespace qor
