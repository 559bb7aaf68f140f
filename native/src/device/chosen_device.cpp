#include <atomic>

#include "device/consoles.h"

namespace zanli {

namespace {

std::atomic<const DeviceDescription*> chosen{nullptr};

}  // namespace

const DeviceDescription& chosen_device() {
  const DeviceDescription* device = chosen.load();
  return device ? *device : smart_pro_description();
}

const DeviceDescription& choose_device(const DeviceDescription& device) {
  chosen.store(&device);
  return device;
}

}  // namespace zanli
