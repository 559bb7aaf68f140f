#include "device/consoles.h"
#include "device/trimui_shared.h"

namespace zanli {

const DeviceDescription& brick_description() {
  static const DeviceDescription description{
      .name = "brick",
      .width = 1024,
      .height = 768,
      .keys = trimui_keys(),
      .mixer_card = trimui_mixer_card(),
      .speaker = trimui_speaker_mixer(),
      .microphone = trimui_microphone_mixer(),
      .firmware = trimui_firmware_paths(),
  };
  return description;
}

}  // namespace zanli
