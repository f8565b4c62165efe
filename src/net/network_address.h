// The host and TCP port of a port on another machine, read from its name:
// "rfc2217://rack3:4001", "socket://10.0.0.7:5000", "rfc2217://[::1]:4001".
//
// A name is the scheme, a host (a name, an IPv4 literal, or an IPv6 literal
// in brackets), a colon and a port number from 1 to 65535, and nothing else
// (a trailing '/' is allowed). Pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace qor {

struct NetworkAddress {
  std::string host;  // without the brackets of an IPv6 literal
  std::uint16_t port = 0;

  bool operator==(const NetworkAddress&) const = default;
};

// The address in `name` after `scheme` ("rfc2217://"), or what is wrong with
// it ("no port number", "port 70000 is out of range (1 to 65535)").
std::variant<NetworkAddress, std::string> parse_network_address(std::string_view name,
                                                                std::string_view scheme);

// The address as a user writes it: "rack3:4001", "[::1]:4001".
std::string address_text(const NetworkAddress& address);

}  // namespace qor
