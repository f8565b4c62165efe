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

inline PortError posix_error(std::string_view context, int error_number) {
  // generic_category().message() is thread-safe, unlike strerror().
  return PortError(fmt::format("{}: {}", context, std::generic_category().message(error_number)),
                   device_gone_error(error_number) ? PortError::Kind::gone
                                                   : PortError::Kind::failed);
}

}  // namespace qor
