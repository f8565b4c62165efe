// The one place where a system error number becomes a PortError, so that every
// message of the POSIX port layer reads "what failed: the system's reason".
#pragma once

#include <fmt/format.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "port/serial_port.h"

namespace qor {

// The errors a device gives once it has gone away (a pulled USB adapter, a
// hung-up line).
inline bool device_gone_error(int error_number) {
  return error_number == EIO || error_number == ENXIO || error_number == ENODEV;
}

// For callers that know better than the error number what the failure means
// (a socket's errors differ from a device's).
inline PortError posix_error(std::string_view context, int error_number, PortError::Kind kind) {
  // generic_category().message() is thread-safe, unlike strerror().
  return PortError(fmt::format("{}: {}", context, std::generic_category().message(error_number)),
                   kind);
}

inline PortError posix_error(std::string_view context, int error_number) {
  return posix_error(
      context, error_number,
      device_gone_error(error_number) ? PortError::Kind::gone : PortError::Kind::failed);
}

}  // namespace qor
