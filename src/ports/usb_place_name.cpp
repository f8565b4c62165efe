/*
 * Turns a "usb-path:" text into a device place and an optional interface, picks the ports whose
 * usb_path lies there, and words an error unless exactly one was picked. parse_usb_place_spec
 * checks the form, ports_at_place works from its result, and usb_place_error takes the original
 * text with the ports found for it. No state is shared: the error function parses the text again
 * to tell a malformed name from one that matches nothing.
 */
#include "ports/usb_place_name.h"

#include <fmt/format.h>

#include "text/device_text.h"

namespace qor {
namespace {

constexpr std::string_view PREFIX = "usb-path:";

// Decimal numbers joined by `separator`, at least `least` of them, at most
// `most` (0: no limit).
bool numbers(std::string_view text, char separator, std::size_t least, std::size_t most) {
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    const std::string_view part = text.substr(start, end - start);
    // An empty part fails here, so "", "1..2" and "1." are refused; the last leaves an empty part
    // after its separator.
    if (part.empty() || part.size() > 3 ||
        part.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    ++count;
    if (end == text.size()) break;
    start = end + 1;
  }
  return count >= least && (most == 0 || count <= most);
}

// "1-2.3:1.0" -> "1-2.3".
std::string_view device_of(std::string_view place) { return place.substr(0, place.find(':')); }

}  // namespace

bool names_usb_place(std::string_view device) { return device.starts_with(PREFIX); }

std::optional<UsbPlaceSpec> parse_usb_place_spec(std::string_view device) {
  if (!names_usb_place(device)) return std::nullopt;
  const std::string_view place = device.substr(PREFIX.size());
  const std::size_t colon = place.find(':');
  const std::string_view where = place.substr(0, colon);
  // Splits at the first dash: "1-2.3" gives bus "1" and ports "2.3". A second dash lands in the
  // ports and fails the digit test.
  const std::size_t dash = where.find('-');
  if (dash == std::string_view::npos || !numbers(where.substr(0, dash), '.', 1, 1) ||
      !numbers(where.substr(dash + 1), '.', 1, 0))
    return std::nullopt;
  UsbPlaceSpec wanted{std::string(where), std::nullopt};
  if (colon != std::string_view::npos) {
    const std::string_view interface = place.substr(colon + 1);
    // Exactly two numbers, so "1-2:" and "1-2:1" are refused rather than read as the whole device.
    if (!numbers(interface, '.', 2, 2)) return std::nullopt;
    wanted.interface_part = std::string(interface);
  }
  return wanted;
}

std::vector<PortDetails> ports_at_place(const UsbPlaceSpec& wanted,
                                        const std::vector<PortDetails>& ports) {
  const std::string place =
      wanted.interface_part ? wanted.device + ":" + *wanted.interface_part : std::string();
  std::vector<PortDetails> matches;
  for (const PortDetails& port : ports) {
    if (port.usb_path.empty()) continue;
    const std::string_view device = device_of(port.usb_path);
    // The size test comes first so that the index below stays inside `device`.
    const bool below = device.size() > wanted.device.size() && device.starts_with(wanted.device) &&
                       device[wanted.device.size()] == '.';
    if (wanted.interface_part ? port.usb_path == place : device == wanted.device || below)
      matches.push_back(port);
  }
  return matches;
}

std::optional<std::string> usb_place_error(std::string_view device,
                                           const std::vector<PortDetails>& matches) {
  if (!parse_usb_place_spec(device))
    return fmt::format("Error: {} is not a USB place; write {} as --list shows it, "
                       "e.g. usb-path:1-2.3:1.0",
                       printable_device_text(device), USB_PLACE_FORM);
  // The text has parsed by now, so after the prefix it holds just digits, '.', '-' and ':' and can
  // be printed as it is.
  if (matches.empty()) return fmt::format("Error: no serial port matches {}", device);
  if (matches.size() == 1) return std::nullopt;
  std::string message = fmt::format(
      "Error: several serial ports match {}; add the interface: {}", device, USB_PLACE_FORM);
  for (const PortDetails& port : matches)
    message += fmt::format("\n\t{}\tusb-path:{}", port.path, printable_device_text(port.usb_path));
  return message;
}

}  // namespace qor
