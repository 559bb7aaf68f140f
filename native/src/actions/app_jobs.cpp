/*
 * Thin overloads that start each job from AppState, taking the job bodies, settings, recording
 * path and the sending end of that job's own result channel out of it.
 */
#include "actions/app_jobs.h"

#include "state/app_state.h"

namespace zanli {

void start_transcription_job(AppState& state) {
  start_transcription_job(state.jobs, state.settings, state.voice_wav_path,
                          state.channels.transcription.sender());
}

void start_update_check_job(AppState& state, CheckDelay delay) {
  start_update_check_job(state.jobs, state.channels.update_check.sender(), delay);
}

void start_install_job(AppState& state, const OtaManifest& manifest) {
  start_install_job(state.jobs, manifest, state.channels.install.sender());
}

}  // namespace zanli
