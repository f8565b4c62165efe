/*
 * Checks the parsing of port names that carry a host and a port behind a URL prefix. The parser
 * returns a variant: a NetworkAddress on success, or a string saying what is wrong. Good names are
 * also turned back into text with address_text, and bad ones must give the exact wording, since
 * users' mistakes are told apart by it.
 */
#include "net/network_address.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace qor {
namespace {

TEST(NetworkAddress, ReadsHostAndPort) {
  struct Case {
    const char* name;
    const char* host;
    std::uint16_t port;
    const char* text;
  };
  // Brackets are stripped from an IPv6 host and put back in the text, so its colons stay apart
  // from the port's. Leading zeros and one closing slash are accepted but do not survive: 004001
  // comes back as 4001.
  const Case cases[] = {
      {"rfc2217://rack3:4001", "rack3", 4001, "rack3:4001"},
      {"rfc2217://rack3.lab.example:4001/", "rack3.lab.example", 4001, "rack3.lab.example:4001"},
      {"rfc2217://10.0.0.7:1", "10.0.0.7", 1, "10.0.0.7:1"},
      {"rfc2217://[::1]:65535", "::1", 65535, "[::1]:65535"},
      {"rfc2217://[fe80::1%eth0]:4001", "fe80::1%eth0", 4001, "[fe80::1%eth0]:4001"},
      {"rfc2217://host:004001", "host", 4001, "host:4001"},
      {"rfc2217://rack_3.lab:4001", "rack_3.lab", 4001, "rack_3.lab:4001"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_network_address(c.name, "rfc2217://");
    // std::get throws if the variant holds the other alternative, so this must stop the test
    // first.
    ASSERT_TRUE(std::holds_alternative<NetworkAddress>(parsed)) << c.name;
    const auto& address = std::get<NetworkAddress>(parsed);
    EXPECT_EQ(address.host, c.host) << c.name;
    EXPECT_EQ(address.port, c.port) << c.name;
    EXPECT_EQ(address_text(address), c.text) << c.name;
  }
}

TEST(NetworkAddress, SaysWhatIsWrongWithABadName) {
  struct Case {
    const char* name;
    const char* problem;
  };
  // All-digit ports outside 1 to 65535 are reported as typed, even one too large for 64 bits; a
  // sign, letter or path makes it no number at all. Without brackets, the colons of ::1:4001 leave
  // host and port ambiguous.
  const Case cases[] = {
      {"socket://rack3", "no port number"},
      {"socket://rack3:", "no port number"},
      {"socket://", "no host"},
      {"socket://:4001", "no host"},
      {"socket://rack3:0", "port 0 is out of range (1 to 65535)"},
      {"socket://rack3:65536", "port 65536 is out of range (1 to 65535)"},
      {"socket://rack3:99999999999999999999",
       "port 99999999999999999999 is out of range (1 to 65535)"},
      {"socket://rack3:40x1", "'40x1' is not a port number"},
      {"socket://rack3:-1", "'-1' is not a port number"},
      {"socket://rack3:4001/path", "'4001/path' is not a port number"},
      {"socket://::1:4001", "an IPv6 address goes in brackets ([::1]:4001)"},
      {"socket://[::1:4001", "no ']' after the IPv6 address"},
      {"socket://[]:4001", "no host"},
      {"socket://[rack3]:4001", "'rack3' is not an IPv6 address"},
      {"socket://[::1]4001", "no port number"},
      {"socket://user@rack3:4001", "'user@rack3' is not a host name"},
      {"socket://rack 3:4001", "'rack 3' is not a host name"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_network_address(c.name, "socket://");
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.name;
    EXPECT_EQ(std::get<std::string>(parsed), c.problem) << c.name;
  }
}

}  // namespace
}  // namespace qor
