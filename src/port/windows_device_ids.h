// The USB identity inside the device ids Windows gives a serial port. Pure
// text functions, used by port_details_win32.cpp and tested on any platform.
//
//   hardware id   USB\VID_0403&PID_6001&REV_0600, FTDIBUS\COMPORT&VID_0403&PID_6001
//   instance id   USB\VID_0403&PID_6001\A10K3Q2X            (serial A10K3Q2X)
//                 FTDIBUS\VID_0403+PID_6001+A10K3Q2XA\0000  (serial A10K3Q2X, port A)
//                 USB\VID_2341&PID_0043&MI_00\6&2F1C3A9&0&0000
//                                    (one interface of a composite device: the
//                                     serial is in its parent's instance id)
//                 USB\VID_1A86&PID_7523\5&2D3F4BA&0&2       (no serial: Windows
//                                     made the last part up, it holds '&')
// Windows upper-cases instance ids, so a serial number read from one may
// differ in case from what the device reports.
//
//   location path PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)
//                                    (port 3 of the hub on port 2 of the root
//                                     hub of the controller PCIROOT(0)#PCI(1400))
//                 PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(6)#USBMI(1)
//                                    (interface 1 of the device on port 6)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "port/port_details.h"

namespace qor {

// The ids after VID_ and PID_ (four hex digits each, any case), or nothing.
std::optional<UsbIds> usb_ids_from_hardware_id(std::string_view hardware_id);

// The serial number an instance id carries, or nothing.
std::optional<std::string> serial_from_instance_id(std::string_view instance_id);

// Whether the instance id names one interface of a composite device (MI_xx).
bool is_interface_instance_id(std::string_view instance_id);

// Where a USB device or interface is plugged in, read from its location path.
struct UsbLocation {
  std::string controller;  // the host controller's own location path
  std::vector<int> ports;  // from the root hub down
  int interface_number = 0;  // USBMI(n); 0 for a device that is not composite

  bool operator==(const UsbLocation&) const = default;
};

// The USB location in one location path, or nothing when the path does not
// lead through a root hub (a port on the mainboard).
std::optional<UsbLocation> usb_location_from_path(std::string_view location_path);

// The place as --list shows it and usb-path: takes it: the controller's
// number, counting the machine's controllers from 1 in the order of
// `controllers` (their location paths, sorted), then the ports and
// configuration 1: "1-2.3:1.0". Nothing when the controller is not among
// them.
std::optional<std::string> usb_place_of(const UsbLocation& location,
                                        const std::vector<std::string>& controllers);

}  // namespace qor
