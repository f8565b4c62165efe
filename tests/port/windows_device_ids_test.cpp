/*
 * Checks how Windows' device strings become a port's USB ids, serial number and place. Hardware
 * ids give the vendor and product, and instance ids the serial number. A place takes two steps: a
 * location path is parsed into a UsbLocation, whose controller is then looked up in an ordered
 * list. Text that doesn't fit gives nullopt, not an error.
 */
#include "port/windows_device_ids.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(WindowsDeviceIds, UsbIdsFromHardwareIds) {
  struct Case {
    const char* hardware_id;
    std::optional<UsbIds> expected;
  };
  // Both fields are needed, each with four hex digits in either case; what stands before VID_ may
  // differ.
  const Case cases[] = {
      {"USB\\VID_0403&PID_6001&REV_0600", UsbIds{0x0403, 0x6001}},
      {"USB\\VID_2E8A&PID_000A&REV_0100&MI_00", UsbIds{0x2e8a, 0x000a}},
      {"FTDIBUS\\COMPORT&VID_0403&PID_6015", UsbIds{0x0403, 0x6015}},
      {"usb\\vid_1a86&pid_7523", UsbIds{0x1a86, 0x7523}},
      {"ACPI\\PNP0501", std::nullopt},  // a port on the mainboard
      {"USB\\VID_0403", std::nullopt},
      {"USB\\VID_04&PID_6001", std::nullopt},
      {"USB\\VID_04G3&PID_6001", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(usb_ids_from_hardware_id(c.hardware_id), c.expected) << c.hardware_id;
}

TEST(WindowsDeviceIds, SerialNumbersFromInstanceIds) {
  struct Case {
    const char* instance_id;
    std::optional<std::string> serial;
    bool interface;
  };
  // An FTDIBUS id carries one letter for the chip's port after the serial number, so A10K3Q2XA
  // gives A10K3Q2X.
  const Case cases[] = {
      {"USB\\VID_0403&PID_6001\\A10K3Q2X", "A10K3Q2X", false},
      {"FTDIBUS\\VID_0403+PID_6001+A10K3Q2XA\\0000", "A10K3Q2X", false},
      {"FTDIBUS\\VID_0403+PID_6010+FT4ZS6I2B\\0000", "FT4ZS6I2", false},  // second port, B
      // One interface of a composite device: its parent holds the serial.
      {"USB\\VID_2E8A&PID_000A&MI_00\\6&2F1C3A9&0&0000", std::nullopt, true},
      {"USB\\VID_2E8A&PID_000A\\E66038B7133F4C2F", "E66038B7133F4C2F", false},
      // Windows made the last part up: the device has no serial number.
      {"USB\\VID_1A86&PID_7523\\5&2D3F4BA&0&2", std::nullopt, false},
      {"ACPI\\PNP0501\\1", std::nullopt, false},
      {"USB\\VID_0403&PID_6001", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(serial_from_instance_id(c.instance_id), c.serial) << c.instance_id;
    // A missing serial number alone doesn't mark an interface: the 1A86 row has none either, yet
    // only the id with MI_ counts.
    EXPECT_EQ(is_interface_instance_id(c.instance_id), c.interface) << c.instance_id;
  }
}

TEST(WindowsDeviceIds, UsbLocationsFromLocationPaths) {
  struct Case {
    const char* path;
    std::optional<UsbLocation> expected;
  };
  // The controller is the part before USBROOT, in upper case so that spellings compare equal. The
  // USB(n) numbers become the ports in order, and the interface is 0 without a USBMI.
  const Case cases[] = {
      {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)",
       UsbLocation{"PCIROOT(0)#PCI(1400)", {2, 3}, 0}},
      {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(6)#USBMI(1)",
       UsbLocation{"PCIROOT(0)#PCI(1400)", {6}, 1}},
      {"PciRoot(0)#Pci(0100)#Pci(0000)#UsbRoot(0)#Usb(4)",
       UsbLocation{"PCIROOT(0)#PCI(0100)#PCI(0000)", {4}, 0}},
      {"ACPI(_SB_)#ACPI(PCI0)#ACPI(LPCB)#ACPI(UAR1)", std::nullopt},  // a mainboard port
      {"PCIROOT(0)#PCI(1400)#USBROOT(0)", std::nullopt},             // the root hub itself
      {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USBMI(1)#USB(2)", std::nullopt},
      {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(x)", std::nullopt},
      {"USBROOT(0)#USB(1)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(usb_location_from_path(c.path), c.expected) << c.path;
}

TEST(WindowsDeviceIds, PlacesCountTheControllersInOrder) {
  // The bus number is the controller's position in this list, counted from 1: PCI(1400) is second,
  // so ports 2 and 3 give "2-2.3:1.0". Reordering the list would rename the places.
  const std::vector<std::string> controllers = {"PCIROOT(0)#PCI(0D00)", "PCIROOT(0)#PCI(1400)"};
  struct Case {
    UsbLocation location;
    std::optional<std::string> place;
  };
  const Case cases[] = {
      {{"PCIROOT(0)#PCI(1400)", {2, 3}, 0}, "2-2.3:1.0"},
      {{"PCIROOT(0)#PCI(0D00)", {6}, 1}, "1-6:1.1"},
      {{"PCIROOT(0)#PCI(1500)", {6}, 1}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(usb_place_of(c.location, controllers), c.place) << c.location.controller;
}

}  // namespace
}  // namespace qor
