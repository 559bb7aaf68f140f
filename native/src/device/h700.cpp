#include "device/consoles.h"

namespace zanli {

namespace {

std::vector<KeyMapping> h700_keys() {
  // Read from the consoles' own key layout: the face buttons follow the kernel's compass names
  // (BTN_SOUTH is A), and 310, 314 and 315, which are shoulder and trigger keys on the TrimUI
  // consoles, are Select, L2 and R2 here. MENU sends 354 on a short press and 312 on a long
  // one. The D-pad is a hat and the keyboard keys are a plugged-in keyboard's.
  return {
      {103, ButtonCode::Up},       {108, ButtonCode::Down},     {105, ButtonCode::Left},
      {106, ButtonCode::Right},    {304, ButtonCode::A},        {28, ButtonCode::A},
      {305, ButtonCode::B},        {1, ButtonCode::B},          {307, ButtonCode::X},
      {306, ButtonCode::Y},        {308, ButtonCode::L1},       {309, ButtonCode::R1},
      {314, ButtonCode::L2},       {315, ButtonCode::R2},       {310, ButtonCode::Select},
      {311, ButtonCode::Start},    {354, ButtonCode::Menu},     {312, ButtonCode::Menu},
      {116, ButtonCode::Power},    {115, ButtonCode::VolumeUp}, {114, ButtonCode::VolumeDown},
      {14, ButtonCode::Backspace}, {57, ButtonCode::Space},
  };
}

}  // namespace

// The sound goes to ALSA's default device (PipeWire on muOS and Knulli), whose level the
// firmware keeps; these consoles have none of the TrimUI codec's numbered controls, so there is
// no mixer path of the app's own. The microphone is taken as the firmware left it.
const DeviceDescription& h700_description() {
  // Never destroyed: job threads (speech, recording) may still read it while the app exits.
  static const DeviceDescription& description = *new DeviceDescription{
      .name = "h700",
      .width = 640,
      .height = 480,
      .keys = h700_keys(),
      .mixer_card = "0",
      .speaker = {},
      .microphone = {},
      .firmware = {},
      .volume_by_firmware = true,
  };
  return description;
}

}  // namespace zanli
