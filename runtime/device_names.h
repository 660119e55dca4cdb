// The names of the DOS devices, which a program reaches through the services of files and
// of the printer as if they were files: the keyboard, the screen, the null device, the
// printer ports and the serial ports.
#pragma once

#include <string_view>

namespace dz {

inline constexpr std::string_view kDeviceNames[] = {
    "KYBD:", "SCRN:", "NULL:", "LPT1:", "LPT2:", "LPT3:", "COM1:", "COM2:"};
// The one device without an output width.
inline constexpr std::string_view kKeyboardDevice = "KYBD:";

// Whether `name` is a device name exactly.
inline bool IsDeviceName(std::string_view name) {
  for (std::string_view device : kDeviceNames) {
    if (name == device) return true;
  }
  return false;
}

// Whether `name` begins with a device name (DOS opened the device then, not a file).
inline bool StartsWithDeviceName(std::string_view name) {
  for (std::string_view device : kDeviceNames) {
    if (name.starts_with(device)) return true;
  }
  return false;
}

}  // namespace dz
