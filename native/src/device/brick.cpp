#include "device/consoles.h"
#include "device/trimui_shared.h"

namespace zanli {

// The Brick: the TrimUI console with the 4:3 screen.
const DeviceDescription& brick_description() {
  // Never destroyed: job threads (speech, recording) may still read it while the app exits.
  static const DeviceDescription& description =
      *new DeviceDescription(trimui_console("brick", 1024, 768));
  return description;
}

}  // namespace zanli
