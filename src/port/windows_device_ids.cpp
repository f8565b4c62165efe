#include "port/windows_device_ids.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "base/ascii_text.h"

namespace qor {
namespace {

// The four hex digits after `key` ("VID_"), or nothing.
std::optional<std::uint16_t> id_after(const std::string& text, std::string_view key) {
  auto at = text.find(key);
  if (at == std::string::npos || text.size() < at + key.size() + 4) return std::nullopt;
  const char* first = text.data() + at + key.size();
  std::uint16_t value = 0;
  auto [end, error] = std::from_chars(first, first + 4, value, 16);
  if (error != std::errc() || end != first + 4) return std::nullopt;
  return value;
}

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

}  // namespace qor
