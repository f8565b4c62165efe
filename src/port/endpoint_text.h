// An endpoint of a TCP connection as a user writes it: "rack3:4001",
// "10.0.0.7:5000", "[::1]:4001" (an IPv6 literal in brackets, so that its
// colons do not run into the port's). Pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qor {

// `host` is a name, an IPv4 literal, or an IPv6 literal without brackets.
std::string endpoint_text(std::string_view host, std::uint16_t port);

}  // namespace qor
