#include "ports/port_scheme.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "base/ascii_text.h"
#include "base/run_error.h"
#include "ports/named_port.h"
#include "ports/network_port.h"
#include "ports/usb_place_name.h"
#include "text/device_text.h"

namespace qor {
namespace {

std::unique_ptr<SerialPort> make_device_port(const PortName& name, LineSettings settings,
                                             Env& env) {
  return env.make_port(name.text, settings);
}

using namespace std::chrono_literals;

// A port server reads the board's line in chunks as they come and sends each
// on; the network and the server's own sending hold some back (a small
// segment waits for the one before it to be acknowledged, and a delayed
// acknowledgement takes up to 200 ms on common systems). A burst of the
// board reaches the program with pauses that long inside it.
constexpr auto NETWORK_REPLY_GAP = 250ms;

// A usb: or usb-path: name resolves to a device path, which is then made as one.
constexpr PortScheme SCHEMES[] = {
    {.prefix = "usb:",
     .form = "usb:VID:PID[:SERIAL]",
     .resolve = resolve_usb_port,
     .make = make_device_port},
    {.prefix = "usb-path:",
     .form = USB_PLACE_FORM,
     .resolve = resolve_usb_place,
     .make = make_device_port,
     .named_among_known = false},
    {.prefix = "rfc2217://",
     .form = "rfc2217://HOST:PORT",
     .has_address = true,
     .resolve = resolve_network_port,
     .make = make_rfc2217_port,
     .shortest_reply_gap = NETWORK_REPLY_GAP},
    {.prefix = "socket://",
     .form = "socket://HOST:PORT",
     .has_address = true,
     .resolve = resolve_network_port,
     .make = make_socket_port,
     .note = socket_port_note,
     .shortest_reply_gap = NETWORK_REPLY_GAP},
    {.prefix = "",
     .form = "a device path",
     .resolve = resolve_device_path,
     .make = make_device_port},
};

bool is_scheme_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A URI scheme is case-insensitive ("RFC2217://" is "rfc2217://"); the
// usb: names are not URIs and keep their case.
bool has_prefix(std::string_view name, std::string_view prefix) {
  if (prefix.find("://") == std::string_view::npos) return name.starts_with(prefix);
  return name.size() >= prefix.size() && equal_ignoring_ascii_case(name.substr(0, prefix.size()), prefix);
}

// "rfc2217:host:4001", the slashes forgotten: a name no device has.
void refuse_scheme_without_slashes(std::string_view name) {
  for (const PortScheme& scheme : SCHEMES) {
    const std::size_t colon = scheme.prefix.find("://");
    if (colon == std::string_view::npos) continue;
    const std::string_view word = scheme.prefix.substr(0, colon + 1);  // "rfc2217:"
    if (name.size() <= word.size() || !equal_ignoring_ascii_case(name.substr(0, word.size()), word))
      continue;
    std::error_code error;
    if (std::filesystem::exists(std::string(name), error)) return;
    end_run(fmt::format("Error: bad port name {}: the scheme needs // after its colon; write {}",
                        printable_device_text(name), scheme.form),
            FailureKind::port);
  }
}

}  // namespace

std::span<const PortScheme> port_schemes() { return SCHEMES; }

std::optional<std::string_view> name_scheme(std::string_view name) {
  const std::size_t end = name.find("://");
  if (end == std::string_view::npos || end == 0 || !is_letter(name[0])) return std::nullopt;
  for (std::size_t i = 1; i < end; ++i)
    if (!is_scheme_character(name[i])) return std::nullopt;
  return name.substr(0, end + 3);
}

const PortScheme& port_scheme(std::string_view name) {
  for (const PortScheme& scheme : SCHEMES)
    if (!scheme.prefix.empty() && has_prefix(name, scheme.prefix)) return scheme;
  if (const auto scheme = name_scheme(name)) {
    // "a, b or c"
    std::vector<std::string_view> forms;
    for (const PortScheme& row : SCHEMES)
      if (row.named_among_known) forms.push_back(row.form);
    std::string known;
    for (std::size_t i = 0; i < forms.size(); ++i) {
      const char* separator = i == 0 ? "" : i + 1 == forms.size() ? " or " : ", ";
      known += fmt::format("{}{}", separator, forms[i]);
    }
    end_run(fmt::format("Error: unknown port scheme {} in {}; a port is named by {}", *scheme, name,
                        known),
            FailureKind::port);
  }
  refuse_scheme_without_slashes(name);
  return device_scheme();
}

const PortScheme& device_scheme() { return SCHEMES[std::size(SCHEMES) - 1]; }

}  // namespace qor
