/*
 * Formats host and port, taking any colon in the host as an IPv6 literal.
 */
#include "port/endpoint_text.h"

#include <fmt/format.h>

namespace qor {

std::string endpoint_text(std::string_view host, std::uint16_t port) {
  if (host.find(':') != std::string_view::npos) return fmt::format("[{}]:{}", host, port);
  return fmt::format("{}:{}", host, port);
}

}  // namespace qor
