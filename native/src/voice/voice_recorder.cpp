#include "voice/voice_recorder.h"

#include <unistd.h>

#include <utility>
#include <vector>

#include "config/overrides.h"
#include "device/consoles.h"
#include "voice/mixer_commands.h"
#include "voice/voice_folder.h"

namespace zanli {

namespace {

struct Command {
  const char* program;
  std::vector<std::string> args;
};

// The microphone settings of the chosen console, first by number with tinymix, then the same
// settings by name with amixer; whichever tool and names the firmware has will take.
std::vector<Command> mixer_commands() {
  const DeviceDescription& device = chosen_device();
  std::vector<Command> commands;
  for (const MixerSetting& setting : device.microphone.by_number) {
    commands.push_back({"tinymix", tinymix_args(device.mixer_card, setting)});
  }
  for (const NamedMixerSetting& setting : device.microphone.by_name) {
    commands.push_back({"amixer", amixer_args(setting)});
  }
  return commands;
}

std::vector<Command> recorder_commands(const std::string& path) {
  const std::vector<std::string> format = {"-f", "S16_LE", "-r", "16000", "-c", "1", "-t", "wav"};
  auto arecord = [&](std::vector<std::string> device) {
    device.insert(device.end(), format.begin(), format.end());
    device.push_back(path);
    return Command{"arecord", std::move(device)};
  };
  return {
      arecord({"-D", "default"}),
      arecord({"-D", "hw:0,0"}),
      arecord({}),
      {"tinycap", {path, "-D", "0", "-d", "0", "-c", "1", "-r", "16000", "-b", "16"}},
  };
}

}  // namespace

std::string voice_wav_path() {
  return voice_file("zanli_voice.wav");
}

VoiceRecorder start_recording(const std::string& path) {
  // Never leave an older recording behind for a dictation whose recorder fails.
  ::unlink(path.c_str());
  RunOptions mixer;
  mixer.deadline = mixer_deadline();
  for (const auto& command : mixer_commands()) run_tool(command.program, command.args, mixer);

  VoiceRecorder recorder{path, {}, std::nullopt};
  // Without a private folder there is no safe place to record to; the transcription then
  // reports the missing recording.
  for (const auto& command : path.empty() ? std::vector<Command>{} : recorder_commands(path)) {
    auto started = start_background(command.program, command.args);
    if (started) {
      recorder.process = std::move(started.value());
      break;
    }
  }
  recorder.started = std::chrono::steady_clock::now();
  return recorder;
}

void stop_recording(VoiceRecorder& recorder) {
  if (!recorder.process) return;
  // The recorder is not asked to finish its WAV header: the samples up to the kill are kept
  // and the transcription sends the file as it is.
  if (!recorder.process->has_exited()) recorder.process->kill_and_reap();
  recorder.process.reset();
}

bool recording_time_exceeded(const VoiceRecorder& recorder,
                             std::chrono::steady_clock::time_point now) {
  return recorder.process.has_value() && now - recorder.started > MAX_RECORDING_TIME;
}

}  // namespace zanli
