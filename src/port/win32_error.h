// The one place where a Windows error code (GetLastError()) becomes a
// PortError, so that every message of the Windows port layer reads "what
// failed: the system's reason". The Windows counterpart of posix_error.h.
#pragma once

#include <fmt/format.h>

#include <string_view>

#include "port/serial_port.h"
#include "port/win32_text.h"

namespace qor {

inline PortError win32_error(std::string_view context, unsigned long error_code) {
  return PortError(fmt::format("{}: {}", context, system_message(error_code)));
}

}  // namespace qor
