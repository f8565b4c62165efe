// The one place where a system error number becomes a PortError, so that every
// message of the POSIX port layer reads "what failed: the system's reason".
#pragma once

#include <fmt/format.h>

#include <string_view>
#include <system_error>

#include "port/serial_port.h"

namespace qor {

inline PortError posix_error(std::string_view context, int error_number) {
  // generic_category().message() is thread-safe, unlike strerror().
  return PortError(fmt::format("{}: {}", context, std::generic_category().message(error_number)));
}

}  // namespace qor
