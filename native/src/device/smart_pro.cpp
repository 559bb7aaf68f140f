#include "device/consoles.h"
#include "device/trimui_shared.h"

namespace zanli {

// The Smart Pro: the TrimUI console with the wide screen.
const DeviceDescription& smart_pro_description() {
  // Never destroyed: job threads (speech, recording) may still read it while the app exits.
  static const DeviceDescription& description =
      *new DeviceDescription(trimui_console("smart pro", 1280, 720));
  return description;
}

}  // namespace zanli
