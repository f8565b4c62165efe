// Port names and waiting times typed on the command line (-d usb:..., --wait)
// and the device ids Windows reports for a port.
//
// The first input byte chooses the parser; the rest is its text.
//   - usb: names: accepted exactly when they are "usb:", one to four hex
//     digits, ":", one to four hex digits, and optionally ":" and a non-empty
//     serial number; the ids are the ones the digits spell, and the name
//     written back in canonical form parses to the same. The same text is
//     also read for a port scheme: one exactly when it starts with a letter,
//     then letters, digits, '+', '-' or '.', then "://".
//   - seconds: accepted only for digits with at most one dot and at least
//     one digit, never more than a million seconds; whole numbers give
//     exactly that many seconds.
//   - Windows hardware and instance ids: any text is taken without a fault;
//     ids found are the four hex digits after VID_ and PID_.
//   - network names (rfc2217://HOST:PORT): read without a fault, a port
//     from 1 to 65535 and a host with neither brackets nor spaces; the
//     address written back reads as the same address.
#include <fmt/format.h>

#include <cstdint>
#include <regex>
#include <string>

#include "base/decimal.h"
#include "fuzz_check.h"
#include "net/network_address.h"
#include "port/windows_device_ids.h"
#include "ports/port_scheme.h"
#include "ports/usb_port_name.h"

namespace {

void port_scheme(const std::string& text) {
  static const std::regex FORM("([A-Za-z][A-Za-z0-9+.-]*://)[\\s\\S]*");
  std::smatch parts;
  const bool has_scheme = std::regex_match(text, parts, FORM);
  const auto scheme = qor::name_scheme(text);
  FUZZ_CHECK(scheme.has_value() == has_scheme);
  if (scheme) FUZZ_CHECK(*scheme == parts[1].str());
}

void usb_name(const std::string& text) {
  port_scheme(text);
  static const std::regex FORM("usb:([0-9A-Fa-f]{1,4}):([0-9A-Fa-f]{1,4})(:[\\s\\S]+)?");
  std::smatch parts;
  const bool well_formed = std::regex_match(text, parts, FORM);
  const auto parsed = qor::parse_usb_port_spec(text);
  FUZZ_CHECK(parsed.has_value() == well_formed);
  if (!parsed) return;
  FUZZ_CHECK(parsed->ids.vendor_id == std::stoul(parts[1].str(), nullptr, 16));
  FUZZ_CHECK(parsed->ids.product_id == std::stoul(parts[2].str(), nullptr, 16));
  FUZZ_CHECK(parsed->serial_number.has_value() == parts[3].matched);
  std::string canonical =
      fmt::format("usb:{:04X}:{:04x}", parsed->ids.vendor_id, parsed->ids.product_id);
  if (parsed->serial_number) canonical += ":" + *parsed->serial_number;
  FUZZ_CHECK(qor::parse_usb_port_spec(canonical) == parsed);
}

void seconds(const std::string& text) {
  static const std::regex FORM("[0-9]*\\.?[0-9]*");
  const auto duration = qor::parse_seconds(text);
  if (!duration) return;
  FUZZ_CHECK(std::regex_match(text, FORM) && text != "." && !text.empty());
  FUZZ_CHECK(duration->count() >= 0 && duration->count() <= 1'000'000'000);
  if (text.find('.') == std::string::npos && text.size() < 8)
    FUZZ_CHECK(duration->count() == std::stol(text) * 1000);
}

void windows_ids(const std::string& text) {
  if (auto ids = qor::usb_ids_from_hardware_id(text)) {
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    FUZZ_CHECK(upper.find(fmt::format("VID_{:04X}", ids->vendor_id)) != std::string::npos);
    FUZZ_CHECK(upper.find(fmt::format("PID_{:04X}", ids->product_id)) != std::string::npos);
  }
  if (auto serial = qor::serial_from_instance_id(text)) FUZZ_CHECK(!serial->empty());
  (void)qor::is_interface_instance_id(text);
}

void network_name(const std::string& text) {
  const std::string name = "rfc2217://" + text;
  const auto parsed = qor::parse_network_address(name, "rfc2217://");
  const auto* address = std::get_if<qor::NetworkAddress>(&parsed);
  if (address == nullptr) {
    FUZZ_CHECK(!std::get<std::string>(parsed).empty());
    return;
  }
  FUZZ_CHECK(address->port >= 1 && !address->host.empty());
  FUZZ_CHECK(address->host.find_first_of("[] /@") == std::string::npos);
  const auto again = qor::parse_network_address("rfc2217://" + qor::address_text(*address),
                                                "rfc2217://");
  FUZZ_CHECK(std::holds_alternative<qor::NetworkAddress>(again) &&
             std::get<qor::NetworkAddress>(again) == *address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      usb_name(text);
      break;
    case 1:
      seconds(text);
      break;
    case 2:
      network_name(text);
      break;
    default:
      windows_ids(text);
      break;
  }
  return 0;
}
