/*
 * Gets the app ready before the first frame: a start banner, the settings path, whether hardware
 * input is read, and the initial app state. prepare_app_state works in a fixed order: it picks the
 * settings path first, because the stale-file cleanup and the settings load both use it. Then it
 * loads chats and resets the update state before starting the update check, and it stamps the
 * start instant last.
 */
#include "app/startup.h"

#include <chrono>
#include <cstdio>

#include "actions/app_jobs.h"
#include "config/chat_folder.h"
#include "config/overrides.h"
#include "config/shared_files.h"
#include "conversation/fixed_conversations.h"
#include "conversation/network_check.h"
#include "conversation/saved_chat.h"
#include "device/device_profile.h"
#include "files/files.h"
#include "net/local_ip.h"
#include "state/app_state.h"
#include "state/settings_hook.h"
#include "voice/voice_recorder.h"
#include "voice/volume.h"

namespace zanli {

void print_banner() {
  std::puts("==========================================================");
  std::puts(" 🤖 Starting Native ZANLI-AI for TrimUI Brick Pro / Smart Pro");
  std::puts(" 60 FPS • Direct Framebuffer • Click-to-Voice • QR Login");
  std::puts("==========================================================");
  std::fflush(stdout);
}

std::string choose_settings_path() {
  const std::string in_app_folder = app_dir() + "/" + std::string(SETTINGS_FILE_NAME);
  // The bare name is used even when no file exists in the working folder either.
  return file_exists(in_app_folder) ? in_app_folder : std::string(SETTINGS_FILE_NAME);
}

bool input_devices_wanted() {
  return !simulator_forced() && file_exists(sysroot_path("/dev/fb0"));
}

void prepare_app_state(AppState& state, const AppOptions& options) {
  state.settings_path = choose_settings_path();
  // Left by a save that was cut off, e.g. the console switched off; a save under way is younger.
  remove_stale_temp_files(state.settings_path, std::chrono::minutes(1));
  remove_system_json_leftovers();
  load_app_settings(state);
  check_network(state);
  state.audio.apply_speaker_volume();

  state.screen = options.start_screen;
  start_saved_chats(state, chats_folder_path());
  // The demo conversation is shown instead of the saved one and is not saved itself.
  if (options.demo) {
    state.messages = demo_conversation();
  } else {
    restore_last_chat(state);
  }
  state.voice_wav_path = voice_wav_path();

  state.update_state = UpdateState::idle();
  // Both are cleared before the check starts, so no earlier update state is left when it reports.
  state.pending_update.reset();
  start_update_check_job(state, CheckDelay::StartUp);

  state.app_started_at = state.now();
  // This gives the speech start a real instant before any speech plays.
  state.speech_started_at = state.app_started_at;
  state.starter_focus = 4;
  state.dock_focus = 1;
}

}  // namespace zanli
