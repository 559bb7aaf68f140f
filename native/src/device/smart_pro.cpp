#include "device/consoles.h"
#include "device/trimui_shared.h"

namespace zanli {

// The Smart Pro: the TrimUI console with the wide screen.
const DeviceDescription& smart_pro_description() {
  static const DeviceDescription description = trimui_console("smart pro", 1280, 720);
  return description;
}

}  // namespace zanli
