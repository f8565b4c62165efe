/*
 * Reads USB ids, serial numbers and plug locations out of Windows id strings by splitting them at
 * separators and parsing the numbers strictly. Ids and location paths are upper-cased before
 * matching, while a serial number keeps the case it came in. A location from
 * usb_location_from_path() goes on to usb_place_of(), which relies on its controller already being
 * upper case.
 */
#include "port/windows_device_ids.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "base/ascii_text.h"

namespace qor {
namespace {

// The four hex digits after `key` ("VID_"), or nothing.
std::optional<std::uint16_t> id_after(const std::string& text, std::string_view key) {
  // Only the first occurrence of the key is tried. The length check keeps from_chars within the
  // text.
  auto at = text.find(key);
  if (at == std::string::npos || text.size() < at + key.size() + 4) return std::nullopt;
  const char* first = text.data() + at + key.size();
  std::uint16_t value = 0;
  auto [end, error] = std::from_chars(first, first + 4, value, 16);
  // from_chars stops at the first character that is not a hex digit, so 04G3 would give 4 from two
  // digits; requiring the end refuses it.
  if (error != std::errc() || end != first + 4) return std::nullopt;
  return value;
}

// The parts are views into `text`, which must outlive them. Empty parts are kept, and text without
// the separator gives one part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::optional<UsbIds> usb_ids_from_hardware_id(std::string_view hardware_id) {
  const std::string text = ascii_upper(hardware_id);
  auto vendor = id_after(text, "VID_");
  auto product = id_after(text, "PID_");
  if (!vendor || !product) return std::nullopt;
  return UsbIds{*vendor, *product};
}

bool is_interface_instance_id(std::string_view instance_id) {
  return ascii_upper(instance_id).find("&MI_") != std::string::npos;
}

std::optional<std::string> serial_from_instance_id(std::string_view instance_id) {
  auto parts = split(instance_id, '\\');
  if (parts.size() != 3) return std::nullopt;
  // FTDI's own driver: VID_0403+PID_6001+<serial><port letter>.
  auto plus_parts = split(parts[1], '+');
  if (plus_parts.size() == 3 && plus_parts[2].size() > 1)
    return std::string(plus_parts[2].substr(0, plus_parts[2].size() - 1));
  if (!usb_ids_from_hardware_id(parts[1]) || is_interface_instance_id(parts[1]))
    return std::nullopt;
  // An id that Windows made up for a device without a serial number holds '&'.
  if (parts[2].empty() || parts[2].find('&') != std::string_view::npos) return std::nullopt;
  return std::string(parts[2]);
}

namespace {

// The number in "NAME(n)" when `part` is one, else nothing.
std::optional<int> number_in(std::string_view part, std::string_view name) {
  // The size check asks for both brackets and at least one character between them, and comes
  // before the indexing. The bracket test keeps "USB" from matching USBROOT(0) or USBMI(1).
  if (!part.starts_with(name) || part.size() < name.size() + 3 || part[name.size()] != '(' ||
      part.back() != ')')
    return std::nullopt;
  const std::string_view digits = part.substr(name.size() + 1, part.size() - name.size() - 2);
  int value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value < 0)
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<UsbLocation> usb_location_from_path(std::string_view location_path) {
  const std::string text = ascii_upper(location_path);
  const auto parts = split(text, '#');
  UsbLocation location;
  std::size_t k = 0;
  while (k < parts.size() && !number_in(parts[k], "USBROOT")) ++k;
  // A root hub as the first part leaves no controller to name.
  if (k == 0 || k == parts.size()) return std::nullopt;
  // The parts point into `text`, so the pointer difference is the offset of the root hub: 21 in
  // PCIROOT(0)#PCI(1400)#USBROOT(0). Taking one less drops the '#'.
  location.controller = text.substr(0, static_cast<std::size_t>(parts[k].data() - text.data()) - 1);
  for (++k; k < parts.size(); ++k) {
    if (auto port = number_in(parts[k], "USB")) {
      location.ports.push_back(*port);
    } else if (auto interface = number_in(parts[k], "USBMI"); interface && k + 1 == parts.size()) {
      // An interface is accepted only as the last part; USBMI before another part refuses the
      // path.
      location.interface_number = *interface;
    } else {
      return std::nullopt;
    }
  }
  if (location.ports.empty()) return std::nullopt;
  return location;
}

std::optional<std::string> usb_place_of(const UsbLocation& location,
                                        const std::vector<std::string>& controllers) {
  auto found = std::find_if(controllers.begin(), controllers.end(), [&](const std::string& c) {
    return ascii_upper(c) == location.controller;
  });
  if (found == controllers.end()) return std::nullopt;
  // The index counts from 0 and the place from 1, so the first controller gives "1-".
  std::string place = std::to_string(found - controllers.begin() + 1) + "-";
  for (std::size_t i = 0; i < location.ports.size(); ++i)
    place += (i == 0 ? "" : ".") + std::to_string(location.ports[i]);
  return place + ":1." + std::to_string(location.interface_number);
}

}  // namespace qor
