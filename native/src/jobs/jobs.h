#pragma once

#include <memory>
#include <string>

#include "channel/channel.h"
#include "jobs/job_bodies.h"

namespace zanli {

// Each start_* call runs one body on a new detached thread with private copies of its inputs;
// the body's single result goes to the given sender. A thread that cannot be created ends the
// program with "failed to spawn thread".
void start_chat_job(const JobBodies& bodies, ChatJobInput input, Sender<ChatResult> sender);
void start_transcription_job(const JobBodies& bodies, AiSettings settings, std::string wav_path,
                             Sender<TranscriptionResult> sender);
void start_speech_job(const JobBodies& bodies, std::string text, std::string voice_lang,
                      std::shared_ptr<SpeechControl> speech);
enum class CheckDelay { None, StartUp };  // the start-up check waits 1.5 s first
void start_update_check_job(const JobBodies& bodies, Sender<UpdateCheckResult> sender,
                            CheckDelay delay);
void start_install_job(const JobBodies& bodies, OtaManifest manifest, Sender<InstallResult> sender);

}  // namespace zanli
