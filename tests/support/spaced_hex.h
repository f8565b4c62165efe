// Bytes written as tests write them: hex digit pairs, spaces allowed
// ("55 AA 03"); an empty text is no bytes. Text that is not hex fails the
// test that wrote it (bad_optional_access).
#pragma once

#include <string>

#include "base/bytes.h"
#include "link/hex.h"

namespace qor::testing {

inline Bytes hex(std::string text) {
  std::erase(text, ' ');
  if (text.empty()) return {};
  return parse_hex_token(text).value();
}

}  // namespace qor::testing
