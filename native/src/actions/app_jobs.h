#pragma once

#include "jobs/jobs.h"
#include "manifest/ota_manifest.h"

namespace zanli {

struct AppState;

// The jobs started from the app's state, with its settings, paths and channels.
void start_transcription_job(AppState& state);
void start_update_check_job(AppState& state, CheckDelay delay = CheckDelay::None);
void start_install_job(AppState& state, const OtaManifest& manifest);

}  // namespace zanli
