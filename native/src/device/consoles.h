#pragma once

#include <string_view>

#include "device/device_description.h"

namespace zanli {

// One description per console.
const DeviceDescription& brick_description();      // TrimUI Brick: 1024x768
const DeviceDescription& smart_pro_description();  // TrimUI Smart Pro: 1280x720
// The Allwinner H700 family (RG35XX Plus/H/SP/2024, RG40XX H/V, RG CubeXX, RG34XX): 640x480
// unless the frame buffer says otherwise.
const DeviceDescription& h700_description();

// A description by its short name: "brick", "smartpro" or "h700" (any letter case).
const DeviceDescription* description_by_name(std::string_view name);

// The console the app runs on, chosen once at start-up before any other thread starts; until
// then (tests, tools) the Smart Pro, the console assumed when nothing names one.
const DeviceDescription& chosen_device();
// Returns the device it chose, which must outlive the choice (the consoles' own are static).
const DeviceDescription& choose_device(const DeviceDescription& device);

}  // namespace zanli
