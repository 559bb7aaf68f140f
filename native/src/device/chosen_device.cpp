/*
 * One process-wide pointer holds the chosen console. choose_device stores it, and chosen_device
 * reads it, falling back to the Smart Pro while nothing has been stored.
 */
#include <atomic>

#include "device/consoles.h"
#include "text/utf8.h"

namespace zanli {

namespace {

std::atomic<const DeviceDescription*> chosen{nullptr};

}  // namespace

const DeviceDescription& chosen_device() {
  const DeviceDescription* device = chosen.load();
  return device ? *device : smart_pro_description();
}

const DeviceDescription* description_by_name(std::string_view name) {
  // Names are compared in lower case; any other name yields null.
  const std::string lower = to_lower(name);
  if (lower == "brick") return &brick_description();
  if (lower == "smartpro") return &smart_pro_description();
  if (lower == "h700") return &h700_description();
  return nullptr;
}

const DeviceDescription& choose_device(const DeviceDescription& device) {
  chosen.store(&device);
  return device;
}

}  // namespace zanli
