/*
 * Turns a "usb:" text into vendor and product ids with an optional serial number, filters a port
 * list by them, and words an error unless exactly one port is left. matching_ports takes the
 * parsed name, while usb_port_error takes the original text and parses it again, so a malformed
 * name is reported before the matches are counted.
 */
#include "ports/usb_port_name.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "base/ascii_text.h"
#include "text/device_text.h"

namespace qor {
namespace {

// "usb-path:" does not start with this, since its fourth character is '-', so the two kinds of
// name never overlap.
constexpr std::string_view PREFIX = "usb:";

std::optional<std::uint16_t> hex_id(std::string_view text) {
  std::uint16_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // from_chars stops at the first character that is not a hex digit, so "0x12" ends at the 'x' and
  // is refused. Four digits at most always fit 16 bits.
  if (text.empty() || text.size() > 4 || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

}  // namespace

bool names_usb_port(std::string_view device) { return device.starts_with(PREFIX); }

std::optional<UsbPortSpec> parse_usb_port_spec(std::string_view device) {
  if (!names_usb_port(device)) return std::nullopt;
  std::string_view rest = device.substr(PREFIX.size());
  auto colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto vendor = hex_id(rest.substr(0, colon));
  rest.remove_prefix(colon + 1);
  colon = rest.find(':');
  // Without a second colon, substr takes the whole rest as the product id.
  auto product = hex_id(rest.substr(0, colon));
  if (!vendor || !product) return std::nullopt;
  UsbPortSpec wanted{UsbIds{*vendor, *product}, std::nullopt};
  if (colon != std::string_view::npos) {
    // Later colons stay in the serial number: "usb:1A2B:3C4D:A:B" asks for "A:B".
    std::string_view serial = rest.substr(colon + 1);
    // A trailing colon with nothing after it is malformed, not a name without a serial number.
    if (serial.empty()) return std::nullopt;
    wanted.serial_number = std::string(serial);
  }
  return wanted;
}

std::vector<PortDetails> matching_ports(const UsbPortSpec& wanted,
                                        const std::vector<PortDetails>& ports) {
  std::vector<PortDetails> matches;
  for (const PortDetails& port : ports)
    if (port.usb == wanted.ids &&
        (!wanted.serial_number ||
         equal_ignoring_ascii_case(*wanted.serial_number, port.serial_number)))
      matches.push_back(port);
  return matches;
}

std::optional<std::string> usb_port_error(std::string_view device,
                                          const std::vector<PortDetails>& matches) {
  if (!parse_usb_port_spec(device))
    return fmt::format(
        "Error: {} is not a USB port name; write usb:VID:PID or usb:VID:PID:SERIAL with "
        "hexadecimal ids",
        device);
  if (matches.empty()) return fmt::format("Error: no serial port matches {}", device);
  if (matches.size() == 1) return std::nullopt;
  std::string message = fmt::format(
      "Error: several serial ports match {}; add the serial number: usb:VID:PID:SERIAL", device);
  for (const PortDetails& port : matches)
    message += fmt::format("\n\t{}\t{}", port.path,
                           port.serial_number.empty()
                               ? "no serial number"
                               : "serial " + printable_device_text(port.serial_number));
  return message;
}

}  // namespace qor
