#include "device/consoles.h"
#include "device/trimui_shared.h"

namespace zanli {

const DeviceDescription& smart_pro_description() {
  static const DeviceDescription description{
      .name = "smart pro",
      .width = 1280,
      .height = 720,
      .keys = trimui_keys(),
      .mixer_card = trimui_mixer_card(),
      .speaker = trimui_speaker_mixer(),
      .microphone = trimui_microphone_mixer(),
      .firmware = trimui_firmware_paths(),
  };
  return description;
}

}  // namespace zanli
