#pragma once

#include "device/device_description.h"

namespace zanli {

// One description per console.
const DeviceDescription& brick_description();      // TrimUI Brick: 1024x768
const DeviceDescription& smart_pro_description();  // TrimUI Smart Pro: 1280x720

// The console the app runs on, chosen once at start-up before any other thread starts; until
// then (tests, tools) the Smart Pro, the console assumed when nothing names one.
const DeviceDescription& chosen_device();
// Returns the device it chose, which must outlive the choice (the consoles' own are static).
const DeviceDescription& choose_device(const DeviceDescription& device);

}  // namespace zanli
