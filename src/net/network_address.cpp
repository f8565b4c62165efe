/*
 * Splits a port's name into host and port number, and joins the two again as text. The parser
 * drops the scheme and one trailing '/', takes the host from the bracketed or the plain form, and
 * hands what follows it to one port check. The first broken rule ends the parse with its message;
 * nothing is looked up.
 */
#include "net/network_address.h"

#include <fmt/format.h>

#include <algorithm>

#include "port/endpoint_text.h"

namespace qor {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Letters, digits, '-', '.', '_' for a name or an IPv4 literal; an IPv6
// literal (in brackets) takes hex digits, ':', '.' and a zone after '%'.
bool is_host_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '-' || c == '.' ||
         c == '_';
}

bool is_ipv6_character(char c) { return is_host_character(c) || c == ':' || c == '%'; }

}  // namespace

std::variant<NetworkAddress, std::string> parse_network_address(std::string_view name,
                                                                std::string_view scheme) {
  // The scheme is cut by length, not compared, so the caller must have matched it. A shorter name
  // leaves nothing and ends as "no host".
  std::string_view rest = name.substr(std::min(scheme.size(), name.size()));
  if (rest.ends_with('/')) rest.remove_suffix(1);

  NetworkAddress address;
  std::string_view after_host;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::string("no ']' after the IPv6 address");
    const std::string_view host = rest.substr(1, close - 1);
    if (host.empty()) return std::string("no host");
    if (!std::all_of(host.begin(), host.end(), is_ipv6_character) ||
        host.find(':') == std::string_view::npos)
      return fmt::format("'{}' is not an IPv6 address", host);
    address.host = host;
    after_host = rest.substr(close + 1);
  } else {
    // The last colon splits: "rack3:4001" gives "rack3" and ":4001". "::1:4001" leaves "::1",
    // whose colons call for brackets. Without a colon the whole rest is the host and the port is
    // reported missing.
    const std::size_t colon = rest.rfind(':');
    const std::string_view host = rest.substr(0, colon);
    if (host.empty()) return std::string("no host");
    if (host.find(':') != std::string_view::npos)
      return std::string("an IPv6 address goes in brackets ([::1]:4001)");
    if (!std::all_of(host.begin(), host.end(), is_host_character))
      return fmt::format("'{}' is not a host name", host);
    address.host = host;
    after_host = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon);
  }

  if (!after_host.starts_with(':') || after_host.size() == 1) return std::string("no port number");
  const std::string_view digits = after_host.substr(1);
  if (!std::all_of(digits.begin(), digits.end(), is_digit))
    return fmt::format("'{}' is not a port number", digits);
  // Leading zeros are fine; more than five digits is out of range anyway.
  const std::string_view significant =
      digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  // "0080" comes here as "80". "000" comes as nothing, so port stays 0 and is refused below. The
  // length test keeps a long number from overflowing the sum.
  unsigned long port = 0;
  if (significant.size() <= 5)
    for (char c : significant) port = port * 10 + static_cast<unsigned long>(c - '0');
  if (significant.size() > 5 || port < 1 || port > 65535)
    return fmt::format("port {} is out of range (1 to 65535)", digits);
  address.port = static_cast<std::uint16_t>(port);
  return address;
}

std::string address_text(const NetworkAddress& address) {
  return endpoint_text(address.host, address.port);
}

}  // namespace qor
