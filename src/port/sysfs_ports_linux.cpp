#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <system_error>

#include "port/sysfs_ports.h"

namespace qor {
namespace fs = std::filesystem;
namespace {

// The first line of a sysfs attribute file, without its line end; empty when
// the file is missing.
std::string attribute(const fs::path& dir, const char* name) {
  std::ifstream file(dir / name);
  std::string value;
  std::getline(file, value);
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' '))
    value.pop_back();
  return value;
}

// "0403" -> 0x0403; sysfs writes the ids as four hex digits.
std::optional<std::uint16_t> hex_id(const std::string& text) {
  std::uint16_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || text.size() > 4 || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

bool is_within(const fs::path& path, const fs::path& root) {
  auto [root_end, path_at] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return root_end == root.end();
}

// The USB device directory above the tty's device, or nothing.
std::optional<fs::path> usb_device_of(const fs::path& tty, const fs::path& root) {
  std::error_code error;
  fs::path dir = fs::canonical(tty / "device", error);
  if (error) return std::nullopt;
  for (; is_within(dir, root) && dir != root; dir = dir.parent_path()) {
    if (fs::exists(dir / "idVendor", error) && fs::exists(dir / "idProduct", error)) return dir;
    if (dir == dir.parent_path()) break;
  }
  return std::nullopt;
}

// Whether `name` is an interface's directory, BUS-PORTS:CONFIGURATION.INTERFACE
// ("1-2.3:1.0"), and if so its interface number.
std::optional<int> interface_of_place(const std::string& name) {
  auto digits = [&](std::size_t& at) {
    const std::size_t start = at;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
    return at > start;
  };
  std::size_t at = 0;
  if (!digits(at) || at >= name.size() || name[at++] != '-' || !digits(at)) return std::nullopt;
  while (at < name.size() && name[at] == '.')
    if (++at; !digits(at)) return std::nullopt;
  if (at >= name.size() || name[at++] != ':' || !digits(at)) return std::nullopt;
  if (at >= name.size() || name[at++] != '.') return std::nullopt;
  const std::size_t interface_at = at;
  if (!digits(at) || at != name.size()) return std::nullopt;
  int value = 0;
  std::from_chars(name.data() + interface_at, name.data() + at, value);
  return value;
}

// The place is the name of the interface's directory, the one just below the
// USB device on the way from it to the tty.
void add_usb_place(PortDetails& port, const fs::path& usb_device, const fs::path& tty) {
  std::error_code error;
  const fs::path device = fs::canonical(tty / "device", error);
  if (error) return;
  auto below = std::mismatch(usb_device.begin(), usb_device.end(), device.begin(), device.end());
  if (below.first != usb_device.end() || below.second == device.end()) return;
  const std::string name = below.second->string();
  if (auto interface = interface_of_place(name)) {
    port.usb_path = name;
    port.interface_number = interface;
  }
}

void add_usb_identity(PortDetails& port, const fs::path& usb_device) {
  auto vendor = hex_id(attribute(usb_device, "idVendor"));
  auto product = hex_id(attribute(usb_device, "idProduct"));
  if (!vendor || !product) return;
  port.usb = UsbIds{*vendor, *product};
  port.manufacturer = attribute(usb_device, "manufacturer");
  port.product = attribute(usb_device, "product");
  port.serial_number = attribute(usb_device, "serial");
}

// by-id link name -> the device file it leads to, for every link.
std::vector<std::pair<fs::path, std::string>> by_id_links(const fs::path& root) {
  std::vector<std::pair<fs::path, std::string>> links;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(root / "dev/serial/by-id", error)) {
    fs::path target = fs::weakly_canonical(entry.path(), error);
    if (!error) links.emplace_back(target, entry.path().filename().string());
  }
  // Several links to one device: the first by name, whatever the listing order.
  std::sort(links.begin(), links.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  return links;
}

}  // namespace

std::vector<PortDetails> sysfs_port_details(const fs::path& root_dir) {
  std::vector<PortDetails> ports;
  std::error_code error;
  const fs::path root = fs::canonical(root_dir, error);
  if (error) return ports;
  const auto aliases = by_id_links(root);

  for (const auto& entry : fs::directory_iterator(root / "sys/class/tty", error)) {
    // Virtual terminals and pseudo-terminal masters have no device link.
    std::error_code link_error;
    if (!fs::exists(entry.path() / "device", link_error)) continue;
    const std::string name = entry.path().filename().string();

    PortDetails port;
    port.path = "/dev/" + name;
    if (auto usb_device = usb_device_of(entry.path(), root)) {
      add_usb_identity(port, *usb_device);
      if (port.usb) add_usb_place(port, *usb_device, entry.path());
    }
    const fs::path device_file = fs::weakly_canonical(root / "dev" / name, link_error);
    for (const auto& [target, link] : aliases)
      if (target == device_file) {
        port.alias = "/dev/serial/by-id/" + link;
        break;
      }
    ports.push_back(std::move(port));
  }
  std::sort(ports.begin(), ports.end(),
            [](const PortDetails& a, const PortDetails& b) { return a.path < b.path; });
  return ports;
}

std::vector<PortDetails> serial_port_details() { return sysfs_port_details("/"); }

}  // namespace qor
