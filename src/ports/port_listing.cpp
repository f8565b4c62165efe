#include "ports/port_listing.h"

#include <fmt/format.h>

#include <algorithm>

#include "ports/port_select.h"
#include "text/device_text.h"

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
  // The place last, as the name -d takes, so that a line's other fields keep
  // their places.
  if (!details->usb_path.empty()) line += "  usb-path:" + printable_device_text(details->usb_path);
  if (details->interface_number) line += fmt::format("  interface {}", *details->interface_number);
  return line;
}

// {"event":"port","path":...,"vid":"0403","pid":"6001","manufacturer":...,
//  "product":...,"serial":...,"alias":...,"usb_path":"1-6:1.1","interface":1}:
// what is not known is null, the place and interface left out; the texts as
// the system gives them (the JSON writer keeps them valid).
RunEvent port_event(const std::string& path, const PortDetails* details) {
  const auto id = [&](std::uint16_t value) {
    return details && details->usb ? EventValue(fmt::format("{:04x}", value)) : EventValue(nullptr);
  };
  const PortDetails none;
  const PortDetails& known = details ? *details : none;
  RunEvent event{events::port::name};
  event.add(events::port::path, path)
      .add(events::port::vid, id(known.usb ? known.usb->vendor_id : 0))
      .add(events::port::pid, id(known.usb ? known.usb->product_id : 0))
      .add(events::port::manufacturer, text_or_null(known.manufacturer))
      .add(events::port::product, text_or_null(known.product))
      .add(events::port::serial, text_or_null(known.serial_number))
      .add(events::port::alias, text_or_null(known.alias));
  // Only where known, so that the events of other ports stay as they were.
  if (!known.usb_path.empty()) event.add(events::port::usb_path, known.usb_path);
  if (known.interface_number) event.add(events::port::interface_number, *known.interface_number);
  return event;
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
    const PortDetails* known = found == details.end() ? nullptr : &*found;
    out.line(port_listing_line(path, known));
    if (out.wants_events()) out.event(port_event(path, known));
  }
}

void list_serial_ports(Output& out, Env& env) {
  print_port_listing(serial_ports(env), serial_port_details(), out);
}

}  // namespace qor
