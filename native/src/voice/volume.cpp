#include "voice/volume.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "config/overrides.h"
#include "device/consoles.h"
#include "device/firmware_manners.h"
#include "files/files.h"
#include "process/run_tool.h"
#include "text/utf8.h"
#include "voice/mixer_commands.h"
#include "voice/shell_words.h"

namespace zanli {

namespace {

std::string system_json_path() {
  return sysroot_path(chosen_device().firmware.settings_file);
}

nlohmann::json read_system_json() {
  const auto text = read_file(system_json_path());
  if (!text) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(*text, nullptr, false);
}

// Unsigned decimal with an optional "+", as the firmware tool prints it.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

int capped(std::uint64_t value) {
  return static_cast<int>(std::min<std::uint64_t>(value, MAX_SYSTEM_VOLUME));
}

// One line of the speaker script; a control the codec lacks must not stop the others.
std::string script_line(const std::string& command) {
  return "            " + command + " 2>/dev/null || true\n";
}

using Deadline = std::chrono::steady_clock::time_point;

// The volume tools of one action share one deadline, so a hanging tool cannot hold the loop.
RunOptions by_deadline(Deadline deadline) {
  RunOptions options;
  options.deadline = deadline;
  return options;
}

int read_system_volume_by(Deadline deadline) {
  const nlohmann::json settings = read_system_json();
  if (settings.is_object()) {
    const auto vol = settings.find("vol");
    // A negative or fractional value is not a volume; the tool is asked instead.
    if (vol != settings.end() && vol->is_number_integer() &&
        (vol->is_number_unsigned() || vol->get<std::int64_t>() >= 0)) {
      return capped(vol->get<std::uint64_t>());
    }
  }
  const auto tool =
      run_tool(sysroot_path(chosen_device().firmware.volume_tool), {"vol"}, by_deadline(deadline));
  if (tool && is_valid_utf8(tool->stdout_bytes)) {
    if (const auto value = parse_unsigned(trim(tool->stdout_bytes))) return capped(*value);
  }
  return DEFAULT_SYSTEM_VOLUME;
}

void apply_speaker_volume_by(Deadline deadline) {
  run_shell(speaker_volume_script(read_system_volume_by(deadline)), by_deadline(deadline));
}

}  // namespace

int read_system_volume() {
  return read_system_volume_by(mixer_deadline());
}

void apply_speaker_volume() {
  if (volume_left_to_firmware()) return;
  apply_speaker_volume_by(mixer_deadline());
}

int speaker_level(int volume) {
  return (MAX_SYSTEM_VOLUME - volume) * chosen_device().speaker.level_span / MAX_SYSTEM_VOLUME;
}

std::string speaker_volume_script(int volume) {
  const DeviceDescription& device = chosen_device();
  const SpeakerMixer& speaker = device.speaker;
  const std::string mute = shell_path(sysroot_path(device.firmware.speaker_mute));
  std::string script = "\n";
  if (volume == 0) {
    script += script_line("echo 1 > " + mute);
    script += script_line(
        tinymix_command(device.mixer_card, {speaker.level_control, {speaker.muted_level}}));
  } else {
    script += script_line("echo 0 > " + mute);
    script += script_line("rm -f " + shell_path(tmp_path(device.firmware.muted_marker)));
    script += script_line(tinymix_command(
        device.mixer_card, {speaker.level_control, {std::to_string(speaker_level(volume))}}));
    for (const MixerSetting& setting : speaker.path_on) {
      script += script_line(tinymix_command(device.mixer_card, setting));
    }
  }
  return script + "        ";
}

void remove_system_json_leftovers() {
  remove_stale_temp_files(system_json_path(), std::chrono::minutes(1));
}

void change_volume(int step) {
  // The firmware's key daemon has seen the same key and set the volume itself.
  if (volume_left_to_firmware()) return;
  const Deadline deadline = mixer_deadline();
  const int volume = std::clamp(read_system_volume_by(deadline) + step, 0, MAX_SYSTEM_VOLUME);

  // Only an object is the firmware's settings; anything else is left for the firmware.
  nlohmann::json settings = read_system_json();
  if (settings.is_object()) {
    settings["vol"] = volume;
    // Replaced whole in its own folder, keeping its mode: a power cut mid-write must not leave
    // the firmware an empty settings file. A failed write leaves the old one.
    write_file_atomically(system_json_path(),
                          settings.dump(2, ' ', false, nlohmann::json::error_handler_t::replace),
                          0644);
  }

  run_shell(shell_path(sysroot_path(chosen_device().firmware.volume_indicator)) + " " +
                std::to_string(volume) + " 2>/dev/null",
            by_deadline(deadline));
  apply_speaker_volume_by(deadline);
}

}  // namespace zanli
