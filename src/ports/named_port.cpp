#include "ports/named_port.h"

#include <algorithm>

#include "base/run_error.h"
#include "ports/port_scheme.h"
#include "ports/port_select.h"
#include "ports/usb_place_name.h"
#include "ports/usb_port_name.h"

namespace qor {
namespace {

// Calls `ready` until it is true or `timeout` has passed.
// Each try is given what is left of the wait, so that a try (a connection
// to a server that takes none) cannot carry the wait past its end.
void wait_until(Env& env, const std::function<bool(std::chrono::milliseconds left)>& ready,
                std::chrono::milliseconds timeout, std::chrono::milliseconds poll_interval) {
  const auto deadline = env.now() + timeout;
  auto left = [&] {
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - env.now()));
  };
  while (!ready(left())) {
    const auto now = env.now();
    if (now >= deadline) return;
    env.sleep_for(std::min<Env::Clock::duration>(poll_interval, deadline - now));
  }
}

}  // namespace

PortName resolve_device_path(const PortName& device, std::optional<std::chrono::milliseconds> wait,
                             Env& env, const PortSource& source) {
  if (wait)
    wait_until(
        env, [&](std::chrono::milliseconds left) { return source.opens(device, left); }, *wait,
        source.poll_interval);
  return device;
}

namespace {

// Looks the ports up with `look_up` (once, or with `wait` until exactly one
// is there and opens, or several are) and gives the one found; `error` says
// why there is not exactly one.
PortName resolve_among_details(
    const PortName& device, std::optional<std::chrono::milliseconds> wait, Env& env,
    const PortSource& source, const std::function<std::vector<PortDetails>()>& find,
    std::optional<std::string> (*error_of)(std::string_view, const std::vector<PortDetails>&)) {
  std::vector<PortDetails> matches;
  auto look_up = [&] { matches = find(); };
  if (wait)
    wait_until(
        env,
        [&](std::chrono::milliseconds left) {
          look_up();
          return matches.size() > 1 ||
                 (matches.size() == 1 && source.opens(device_port_name(matches[0].path), left));
        },
        *wait, source.poll_interval);
  else
    look_up();
  if (auto error = error_of(device.text, matches)) end_run(*error, FailureKind::port);
  return device_port_name(matches.front().path);
}

}  // namespace

PortName resolve_usb_port(const PortName& device, std::optional<std::chrono::milliseconds> wait,
                          Env& env, const PortSource& source) {
  auto wanted = parse_usb_port_spec(device.text);
  if (!wanted) end_run(*usb_port_error(device.text, {}), FailureKind::port);
  return resolve_among_details(
      device, wait, env, source, [&] { return matching_ports(*wanted, source.details()); },
      usb_port_error);
}

PortName resolve_usb_place(const PortName& device, std::optional<std::chrono::milliseconds> wait,
                           Env& env, const PortSource& source) {
  auto wanted = parse_usb_place_spec(device.text);
  if (!wanted) end_run(*usb_place_error(device.text, {}), FailureKind::port);
  return resolve_among_details(
      device, wait, env, source, [&] { return ports_at_place(*wanted, source.details()); },
      usb_place_error);
}

PortName named_port(std::string device, std::optional<std::chrono::milliseconds> wait, Env& env,
                    PortSource source) {
  const PortName name = read_port_name(std::move(device));
  if (!source.details) source.details = serial_port_details;
  if (!source.opens)
    source.opens = [&env](const PortName& port, std::chrono::milliseconds left) {
      return port_opens(env, port, left);
    };
  return name.scheme->resolve(name, wait, env, source);
}

}  // namespace qor
