#pragma once

#include <string>

namespace zanli {

enum class WifiStatus {
  Unknown,  // no Wi-Fi device to ask (a PC, a console without Wi-Fi)
  On,
  Off,      // the interface is down
  Blocked,  // a radio switch (rfkill, soft or hard) blocks it
};

// Reads the kernel's radio switches and wireless interfaces below sysfs_root: rfkill*/type and
// soft/hard under class/rfkill, and class/net/*/wireless with operstate.
WifiStatus wifi_status_in(const std::string& sysfs_root);
// The same under the sysroot's /sys.
WifiStatus wifi_status();

}  // namespace zanli
