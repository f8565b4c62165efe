// Port details from SetupAPI: every present device of the Ports class whose
// PortName is COMn, with the USB identity from its hardware id, the serial
// number from its instance id (or, for one interface of a composite device,
// from its parent's), and the place from the location path of the port or of
// the USB device or interface above it, the controller numbered among the
// machine's USB host controllers in the order of their location paths.
#include "port/port_details.h"

#include "base/windows_include.h"
// windows.h first
#include <cfgmgr32.h>
#include <setupapi.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "port/win32_text.h"
#include "port/windows_device_ids.h"

namespace qor {
namespace {

// The device setup class "Ports (COM & LPT)".
constexpr GUID PORTS_CLASS = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// A string property; for a list (the hardware ids) its first entry.
std::string registry_property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  std::vector<wchar_t> buffer(512);
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyW(
          set, &device, property, &type, reinterpret_cast<BYTE*>(buffer.data()),
          static_cast<DWORD>(buffer.size() * sizeof(wchar_t)), nullptr))
    return {};
  if (type != REG_SZ && type != REG_MULTI_SZ) return {};
  buffer.back() = L'\0';
  return narrow(buffer.data());
}

// The interface class of USB host controllers (GUID_DEVINTERFACE_USB_HOST_CONTROLLER).
constexpr GUID USB_HOST_CONTROLLER_INTERFACE = {
    0x3abf6f2d, 0x71c4, 0x462a, {0x8a, 0x92, 0x1e, 0x68, 0x61, 0xe6, 0xaf, 0x27}};

// A device node's location paths (a REG_MULTI_SZ), each entry; nothing when
// the node has none.
std::vector<std::string> location_paths(DEVINST device) {
  std::vector<wchar_t> buffer(2048);
  ULONG size = static_cast<ULONG>(buffer.size() * sizeof(wchar_t));
  ULONG type = 0;
  if (CM_Get_DevNode_Registry_PropertyW(device, CM_DRP_LOCATION_PATHS, &type, buffer.data(), &size,
                                        0) != CR_SUCCESS ||
      type != REG_MULTI_SZ)
    return {};
  buffer[buffer.size() - 2] = L'\0';
  buffer.back() = L'\0';
  std::vector<std::string> paths;
  for (const wchar_t* entry = buffer.data(); *entry != L'\0'; entry += std::wcslen(entry) + 1)
    paths.push_back(narrow(entry));
  return paths;
}

// The location of the port's node, else of the nodes above it (a driver's
// own bus, FTDIBUS, puts the port below the USB device or interface).
std::optional<UsbLocation> usb_location_of(DEVINST device) {
  for (int level = 0; level < 3; ++level) {
    for (const std::string& path : location_paths(device))
      if (auto location = usb_location_from_path(path)) return location;
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, device, 0) != CR_SUCCESS) break;
    device = parent;
  }
  return std::nullopt;
}

// The location paths of the machine's USB host controllers, sorted.
std::vector<std::string> usb_controllers() {
  std::vector<std::string> controllers;
  HDEVINFO set = SetupDiGetClassDevsW(&USB_HOST_CONTROLLER_INTERFACE, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return controllers;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
    auto paths = location_paths(device.DevInst);
    if (!paths.empty()) controllers.push_back(paths.front());
  }
  SetupDiDestroyDeviceInfoList(set);
  std::sort(controllers.begin(), controllers.end());
  return controllers;
}

std::string port_name(HDEVINFO set, SP_DEVINFO_DATA& device) {
  HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return {};
  wchar_t name[256] = {};
  DWORD size = sizeof(name) - sizeof(wchar_t);
  DWORD type = 0;
  LONG status =
      RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  return narrow(name);
}

std::string instance_id(HDEVINFO set, SP_DEVINFO_DATA& device) {
  wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
  if (!SetupDiGetDeviceInstanceIdW(set, &device, id, MAX_DEVICE_ID_LEN, nullptr)) return {};
  return narrow(id);
}

std::string parent_instance_id(DEVINST device) {
  DEVINST parent = 0;
  wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
  if (CM_Get_Parent(&parent, device, 0) != CR_SUCCESS) return {};
  if (CM_Get_Device_IDW(parent, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
  return narrow(id);
}

}  // namespace

std::vector<PortDetails> serial_port_details() {
  std::vector<PortDetails> ports;
  HDEVINFO set = SetupDiGetClassDevsW(&PORTS_CLASS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return ports;
  const std::vector<std::string> controllers = usb_controllers();
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
    PortDetails port;
    port.path = port_name(set, device);
    // The class holds the printer ports too.
    if (!port.path.starts_with("COM")) continue;
    port.usb = usb_ids_from_hardware_id(registry_property(set, device, SPDRP_HARDWAREID));
    port.manufacturer = registry_property(set, device, SPDRP_MFG);
    port.product = registry_property(set, device, SPDRP_DEVICEDESC);
    if (port.usb) {
      std::string id = instance_id(set, device);
      auto serial = serial_from_instance_id(id);
      if (!serial && is_interface_instance_id(id))
        serial = serial_from_instance_id(parent_instance_id(device.DevInst));
      port.serial_number = serial.value_or("");
      if (auto location = usb_location_of(device.DevInst)) {
        port.interface_number = location->interface_number;
        port.usb_path = usb_place_of(*location, controllers).value_or("");
      }
    }
    ports.push_back(std::move(port));
  }
  SetupDiDestroyDeviceInfoList(set);
  return ports;
}

}  // namespace qor
