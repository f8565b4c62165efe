// The one place where a Windows error code (GetLastError()) becomes a
// PortError, so that every message of the Windows port layer reads "what
// failed: the system's reason". The Windows counterpart of posix_error.h.
#pragma once

#include <fmt/format.h>

#include <string_view>

#include "port/serial_port.h"
#include "port/win32_text.h"

namespace qor {

// The errors a pulled USB adapter gives on its open handle.
inline bool device_gone_error(unsigned long error_code) {
  return error_code == 22 /* ERROR_BAD_COMMAND */ || error_code == 31 /* ERROR_GEN_FAILURE */ ||
         error_code == 1167 /* ERROR_DEVICE_NOT_CONNECTED */ ||
         error_code == 1617 /* ERROR_DEVICE_REMOVED */;
}

// For callers that know better than the error code what the failure means
// (a socket's errors, from WSAGetLastError(), differ from a device's).
inline PortError win32_error(std::string_view context, unsigned long error_code,
                             PortError::Kind kind) {
  return PortError(fmt::format("{}: {}", context, system_message(error_code)), kind);
}

inline PortError win32_error(std::string_view context, unsigned long error_code) {
  return win32_error(
      context, error_code,
      device_gone_error(error_code) ? PortError::Kind::gone : PortError::Kind::failed);
}

}  // namespace qor
