/*
 * Covers port names that give a USB location instead of a device path. A name is recognised by its
 * prefix, parsed into a place and an optional interface, matched against the ports of
 * farm_ports(), and the number of matches decides whether usb_place_error returns a text or
 * nothing.
 */
#include "ports/usb_place_name.h"

#include <gtest/gtest.h>

#include "support/farm_ports.h"

namespace qor {
namespace {

TEST(UsbPlaceSpec, TextsThatNameAPlace) {
  EXPECT_TRUE(names_usb_place("usb-path:1-2"));
  EXPECT_FALSE(names_usb_place("usb:0403:6001"));
  EXPECT_FALSE(names_usb_place("/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0"));

  struct Case {
    const char* text;
    std::optional<UsbPlaceSpec> expected;
  };
  const Case cases[] = {
      {"usb-path:1-2.3:1.0", UsbPlaceSpec{"1-2.3", "1.0"}},
      {"usb-path:1-2", UsbPlaceSpec{"1-2", std::nullopt}},
      {"usb-path:12-1.4.2.1:2.11", UsbPlaceSpec{"12-1.4.2.1", "2.11"}},
      {"usb-path:", std::nullopt},
      {"usb-path:1", std::nullopt},
      {"usb-path:1-", std::nullopt},
      {"usb-path:-2", std::nullopt},
      {"usb-path:1.1-2", std::nullopt},
      {"usb-path:1-2.", std::nullopt},
      {"usb-path:1-2..3", std::nullopt},
      {"usb-path:1-2:", std::nullopt},
      {"usb-path:1-2:1", std::nullopt},
      {"usb-path:1-2:1.0.0", std::nullopt},
      {"usb-path:1-2:1.x", std::nullopt},
      {"usb-path:a-2", std::nullopt},
      {"usb-path:1-2:1.0 ", std::nullopt},
      {"usb-path:1-2:1.0:", std::nullopt},
      {"usb-path:1-+2", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_usb_place_spec(c.text), c.expected) << c.text;
}

TEST(UsbPlaceSpec, FindsThePortsAtThePlace) {
  struct Case {
    const char* wanted;
    std::vector<std::string> paths;
  };
  // With an interface the place must match exactly: 1-5:1.0 finds nothing, though 1-5.1:1.0
  // exists. Without one, ports further down the same branch count too, compared by whole port
  // numbers and not by leading characters.
  const Case cases[] = {
      // Identical adapters without serial numbers, and a chip's two ports.
      {"usb-path:1-5.1:1.0", {"/dev/ttyUSB3"}},
      {"usb-path:1-5.2:1.0", {"/dev/ttyUSB4"}},
      {"usb-path:1-6:1.0", {"/dev/ttyUSB5"}},
      {"usb-path:1-6:1.1", {"/dev/ttyUSB6"}},
      // Without the interface: the device's every port, and a hub's.
      {"usb-path:1-6", {"/dev/ttyUSB5", "/dev/ttyUSB6"}},
      {"usb-path:1-5", {"/dev/ttyUSB3", "/dev/ttyUSB4"}},  // not 1-50

      {"usb-path:1-5.1", {"/dev/ttyUSB3"}},
      {"usb-path:1-1", {"/dev/ttyUSB0"}},
      {"usb-path:1-6:1.2", {}},
      {"usb-path:2-6:1.0", {}},
      {"usb-path:1-5:1.0", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> paths;
    // The parse result is dereferenced unchecked, so each wanted text in the table must be well
    // formed.
    for (const PortDetails& port :
         ports_at_place(*parse_usb_place_spec(c.wanted), testing::farm_ports()))
      paths.push_back(port.path);
    EXPECT_EQ(paths, c.paths) << c.wanted;
  }
}

TEST(UsbPlaceSpec, ErrorsNameThePlaceAndListSeveralMatches) {
  const auto ports = testing::farm_ports();
  // A malformed name is passed with the full port list, which shows that its error comes from the
  // name and not from the number of matches.
  auto error_for = [&](const char* name) {
    const auto wanted = parse_usb_place_spec(name);
    return usb_place_error(name, wanted ? ports_at_place(*wanted, ports) : ports);
  };
  EXPECT_EQ(error_for("usb-path:1-6:1.1"), std::nullopt);
  EXPECT_EQ(error_for("usb-path:1-2:1"),
            "Error: usb-path:1-2:1 is not a USB place; write "
            "usb-path:BUS-PORTS[:CONFIG.INTERFACE] as --list shows it, e.g. usb-path:1-2.3:1.0");
  EXPECT_EQ(error_for("usb-path:3-1:1.0"), "Error: no serial port matches usb-path:3-1:1.0");
  // Each match is listed with its full place, ready to be used as the more exact name.
  EXPECT_EQ(error_for("usb-path:1-6"),
            "Error: several serial ports match usb-path:1-6; add the interface: "
            "usb-path:BUS-PORTS[:CONFIG.INTERFACE]\n"
            "\t/dev/ttyUSB5\tusb-path:1-6:1.0\n\t/dev/ttyUSB6\tusb-path:1-6:1.1");
}

}  // namespace
}  // namespace qor
