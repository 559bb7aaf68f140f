#include "device/trimui_shared.h"

namespace zanli {

namespace {

std::vector<KeyMapping> trimui_keys() {
  // The console labels its face buttons the other way round from the kernel's compass names:
  // BTN_EAST is A, BTN_SOUTH is B, BTN_WEST is X, BTN_NORTH is Y. A keyboard's Enter and Escape
  // count as A and B.
  return {
      {103, ButtonCode::Up},         {108, ButtonCode::Down},     {105, ButtonCode::Left},
      {106, ButtonCode::Right},      {305, ButtonCode::A},        {28, ButtonCode::A},
      {304, ButtonCode::B},          {1, ButtonCode::B},          {308, ButtonCode::X},
      {307, ButtonCode::Y},          {310, ButtonCode::L1},       {311, ButtonCode::R1},
      {312, ButtonCode::L2},         {313, ButtonCode::R2},       {314, ButtonCode::Select},
      {315, ButtonCode::Start},      {316, ButtonCode::Menu},     {115, ButtonCode::VolumeUp},
      {114, ButtonCode::VolumeDown}, {14, ButtonCode::Backspace}, {57, ButtonCode::Space},
      {116, ButtonCode::Power},
  };
}

SpeakerMixer trimui_speaker_mixer() {
  // Only the level changes with the volume; the rest of the path is set whole on every change.
  return {
      .level_control = "3",
      .level_span = 38,
      .muted_level = "63",
      .path_on = {{"6", {"31"}},
                  {"7", {"240", "240"}},
                  {"9", {"0"}},
                  {"10", {"1"}},
                  {"13", {"1"}},
                  {"14", {"1"}},
                  {"15", {"1"}},
                  {"16", {"255", "255"}}},
      .path_off = {{"14", {"0"}}, {"15", {"0"}}},
  };
}

MicrophoneMixer trimui_microphone_mixer() {
  // The same five settings twice: both microphone gains, the ADC volume and both boosts.
  return {
      .by_number =
          {{"4", {"28"}}, {"5", {"28"}}, {"8", {"200", "200"}}, {"11", {"1"}}, {"12", {"1"}}},
      .by_name = {{"MIC1 gain volume", "28"},
                  {"MIC2 gain volume", "28"},
                  {"ADC volume", "200"},
                  {"ADCL Input MIC1 Boost", "on"},
                  {"ADCR Input MIC2 Boost", "on"}},
  };
}

FirmwarePaths trimui_firmware_paths() {
  return {
      .settings_file = "/mnt/UDISK/system.json",
      .volume_tool = "/usr/trimui/bin/systemval",
      .volume_indicator = "/usr/trimui/osd/show_volume_msg.sh",
      .speaker_mute = "/sys/class/speaker/mute",
      .muted_marker = "system/muted",
      .bluetooth_address = "btdev_addr",
  };
}

}  // namespace

DeviceDescription trimui_console(std::string_view name, int width, int height) {
  return {
      .name = name,
      .width = width,
      .height = height,
      .keys = trimui_keys(),
      .mixer_card = "0",
      .speaker = trimui_speaker_mixer(),
      .microphone = trimui_microphone_mixer(),
      .firmware = trimui_firmware_paths(),
  };
}

}  // namespace zanli
