#include "ports/port_listing.h"

#include <fmt/format.h>

#include <algorithm>

#include "ports/device_text.h"
#include "ports/port_select.h"

namespace qor {

std::string port_listing_line(const std::string& path, const PortDetails* details) {
  std::string line = path;
  if (!details) return line;
  if (details->usb)
    line += fmt::format("  {:04x}:{:04x}", details->usb->vendor_id, details->usb->product_id);
  std::string names;
  for (const std::string* text : {&details->manufacturer, &details->product})
    if (!text->empty())
      names += fmt::format("{}\"{}\"", names.empty() ? "" : " ", printable_device_text(*text));
  if (!names.empty()) line += "  " + names;
  if (!details->serial_number.empty())
    line += "  serial " + printable_device_text(details->serial_number);
  if (!details->alias.empty()) line += "  " + printable_device_text(details->alias);
  return line;
}

void print_port_listing(const std::vector<std::string>& ports,
                        const std::vector<PortDetails>& details, Output& out) {
  if (ports.empty()) {
    out.line("Sorry, No available serial port found");
    return;
  }
  for (const std::string& path : ports) {
    auto found = std::find_if(details.begin(), details.end(),
                              [&](const PortDetails& port) { return port.path == path; });
    out.line(port_listing_line(path, found == details.end() ? nullptr : &*found));
  }
}

void list_serial_ports(Output& out, Env& env) {
  print_port_listing(serial_ports(env), serial_port_details(), out);
}

}  // namespace qor
