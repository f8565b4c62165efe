// The bytes a run printed as a hex dump: its rows ("LABEL:\tAA BB ...")
// joined, every other line of the output left out. A row that is not hex
// fails the test that read it (bad_optional_access).
#pragma once

#include <string>

#include "base/bytes.h"
#include "link/hex.h"

namespace qor::testing {

inline Bytes dumped_bytes(const std::string& out) {
  Bytes bytes;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = out.substr(start, end - start);
    const std::size_t tab = line.find(":\t");
    if (tab == std::string::npos) continue;
    std::string hex = line.substr(tab + 2);
    std::erase(hex, ' ');
    const Bytes row = parse_hex_token(hex).value();
    bytes.insert(bytes.end(), row.begin(), row.end());
  }
  return bytes;
}

}  // namespace qor::testing
