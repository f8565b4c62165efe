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
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "port/port_details.h"

namespace qor {

// The ids after VID_ and PID_ (four hex digits each, any case), or nothing.
std::optional<UsbIds> usb_ids_from_hardware_id(std::string_view hardware_id);

// The serial number an instance id carries, or nothing.
std::optional<std::string> serial_from_instance_id(std::string_view instance_id);

// Whether the instance id names one interface of a composite device (MI_xx).
bool is_interface_instance_id(std::string_view instance_id);

}  // namespace qor
