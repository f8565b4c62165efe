#include "run/run_checks.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "link/missing_arguments.h"
#include "ports/usb_place_name.h"
#include "ports/usb_port_name.h"
#include "run/address.h"
#include "run/board_file_name.h"
#include "run/operation_arguments.h"
#include "run/operations.h"

namespace qor {

std::optional<std::string> board_names_error(const Options& options) {
  if (options.all && (options.devices.size() != 1 ||
                      !(names_usb_port(*options.device) || names_usb_place(*options.device))))
    return "--all needs one usb:VID:PID device (-d)";
  if (!options.several_boards()) return std::nullopt;
  for (const auto& [given, name] :
       {std::pair{options.terminal, "-t/--terminal"}, std::pair{options.watch, "--watch"},
        std::pair{options.attach, "--attach"}, std::pair{options.sync.has_value(), "-s/--sync"}}) {
    if (given) return fmt::format("{} can not be used with several boards", name);
  }
  for (auto device = options.devices.begin(); device != options.devices.end(); ++device) {
    if (std::find(options.devices.begin(), device, *device) != device)
      return fmt::format("the board {} is named more than once", *device);
  }
  // A board is named by its -d text, or by the serial number of a usb:
  // name that gives one (as its lines and its summary row are): a path and
  // a usb: name with that serial number are one board too.
  std::vector<std::string> names;
  for (const std::string& device : options.devices) {
    const auto usb = names_usb_port(device) ? parse_usb_port_spec(device) : std::nullopt;
    const std::string name = usb && usb->serial_number ? *usb->serial_number : device;
    if (std::find(names.begin(), names.end(), name) != names.end())
      return fmt::format("the board {} is named more than once", name);
    names.push_back(name);
  }
  if (options.output && !has_board_name_field(*options.output))
    return "argument -o/--output: with several boards the file name needs {name}, one file "
           "per board";
  return std::nullopt;
}

std::optional<std::string> strict_arguments_error(const Options& options) {
  if (!options.strict) return std::nullopt;
  if (options.address && !convert_address(*options.address))
    return fmt::format("argument -a/--address: {}", INVALID_ADDRESS);
  if (const Operation* operation = find_operation(options.mode); operation && operation->missing)
    if (const auto missing = operation->missing(options)) return std::string(*missing);
  return std::nullopt;
}

void check_mode_arguments(const Options& options) {
  if (auto error = operation_argument_error(options)) end_run(*error, FailureKind::other);
}

std::optional<WireAddress> checked_address(const Options& options) {
  if (!options.address) return std::nullopt;
  auto address = convert_address(*options.address);
  if (!address) end_run(fmt::format("Error: {}", INVALID_ADDRESS), FailureKind::other);
  return address;
}

}  // namespace qor
