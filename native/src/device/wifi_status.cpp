#include "device/wifi_status.h"

#include <filesystem>
#include <system_error>

#include "config/overrides.h"
#include "files/files.h"
#include "text/utf8.h"

namespace zanli {

namespace {

namespace fs = std::filesystem;

std::string read_word(const fs::path& path) {
  return std::string(trim(read_file(path.string()).value_or("")));
}

bool wlan_blocked(const fs::path& rfkill_class) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(rfkill_class, error)) {
    const fs::path& radio = entry.path();
    if (read_word(radio / "type") != "wlan") continue;
    if (read_word(radio / "soft") == "1" || read_word(radio / "hard") == "1") return true;
  }
  return false;
}

// Unknown when there is no wireless interface; On when one of them is up.
WifiStatus interfaces_state(const fs::path& net_class) {
  std::error_code error;
  bool any = false;
  for (const auto& entry : fs::directory_iterator(net_class, error)) {
    std::error_code ignored;
    if (!fs::exists(entry.path() / "wireless", ignored)) continue;
    any = true;
    const std::string state = read_word(entry.path() / "operstate");
    // "dormant" is up and still joining a network; "unknown" is what some drivers report up.
    if (state == "up" || state == "dormant" || state == "unknown") return WifiStatus::On;
  }
  return any ? WifiStatus::Off : WifiStatus::Unknown;
}

}  // namespace

WifiStatus wifi_status_in(const std::string& sysfs_root) {
  const fs::path root(sysfs_root);
  if (wlan_blocked(root / "class/rfkill")) return WifiStatus::Blocked;
  return interfaces_state(root / "class/net");
}

WifiStatus wifi_status() {
  return wifi_status_in(sysroot_path("/sys"));
}

}  // namespace zanli
