/*
 * Starts each background job on its own detached thread. Every start function moves its inputs and
 * its sender into a lambda, so the thread owns them after the caller returns. The lambda runs the
 * matching body from JobBodies and hands the body's result to the sender. The speech job is the
 * exception: it sends nothing and reports through SpeechControl's counter and wake-up instead. No
 * thread is joined, so nothing here waits for a job to finish.
 */
#include "jobs/jobs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

namespace zanli {
namespace {

template <class Body>
void spawn_detached(Body&& body) {
  try {
    // The std::thread constructor throws std::system_error when no thread can be started. detach
    // follows at once, so the std::thread object can be destroyed without ending the program.
    std::thread(std::forward<Body>(body)).detach();
  } catch (const std::system_error&) {
    // Without a thread the job's result would never come; the app cannot go on sensibly.
    std::fputs("failed to spawn thread\n", stderr);
    std::fflush(stdout);
    // _Exit ends the process at once, without running destructors or atexit handlers.
    std::_Exit(101);
  }
}

constexpr auto START_UP_CHECK_DELAY = std::chrono::milliseconds(1500);

}  // namespace

void start_chat_job(const JobBodies& bodies, ChatJobInput input, Sender<ChatResult> sender) {
  spawn_detached([body = bodies.chat, input = std::move(input), sender = std::move(sender)] {
    ChatResult result = body(input);
    result.prompt = input.prompt;
    result.stream = input.stream;
    sender.send(std::move(result));
  });
}

void start_transcription_job(const JobBodies& bodies, AiSettings settings, std::string wav_path,
                             Sender<TranscriptionResult> sender) {
  spawn_detached([body = bodies.transcribe, settings = std::move(settings),
                  wav_path = std::move(wav_path),
                  sender = std::move(sender)] { sender.send(body(settings, wav_path)); });
}

void start_speech_job(const JobBodies& bodies, std::string text, std::string voice_lang,
                      std::shared_ptr<SpeechControl> speech) {
  // The ticket is taken on the calling thread, before the job's thread exists, and is then handed
  // to the body along with the text.
  const SpeechTicket ticket = take_speech_ticket(*speech);
  spawn_detached([body = bodies.speak, text = std::move(text), voice_lang = std::move(voice_lang),
                  speech = std::move(speech), ticket] {
    body(text, voice_lang, speech, ticket);
    // The loop may be waiting to speak the next part of an answer.
    speech->jobs_ended.fetch_add(1);
    // The counter is raised before the wake-up, so the loop, once woken, already sees this job
    // counted as ended.
    if (speech->wakeup) speech->wakeup->signal();
  });
}

void start_update_check_job(const JobBodies& bodies, Sender<UpdateCheckResult> sender,
                            CheckDelay delay) {
  spawn_detached([body = bodies.check_for_update, sender = std::move(sender), delay] {
    // sleep_for waits the whole time, resuming after a signal.
    if (delay == CheckDelay::StartUp) std::this_thread::sleep_for(START_UP_CHECK_DELAY);
    sender.send(body());
  });
}

void start_install_job(const JobBodies& bodies, OtaManifest manifest,
                       Sender<InstallResult> sender) {
  spawn_detached([body = bodies.install_update, manifest = std::move(manifest),
                  sender = std::move(sender)] { sender.send(body(manifest)); });
}

}  // namespace zanli
