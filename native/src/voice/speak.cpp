#include "voice/speak.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <vector>

#include "config/overrides.h"
#include "device/consoles.h"
#include "files/files.h"
#include "text/utf8.h"
#include "voice/mixer_commands.h"
#include "voice/shell_words.h"
#include "voice/speech_process.h"
#include "voice/speech_text.h"
#include "voice/voice_folder.h"
#include "voice/volume.h"

namespace zanli {

namespace {

const char* const FFMPEG = "/usr/bin/ffmpeg";

// In the private voice folder: curl, cat and ffmpeg open these by path and would follow a link
// that someone planted at a fixed name in the shared temporary folder. Each part of an answer has
// its own names (its place), so the next part is made ready while this one plays.
struct PartFiles {
  std::string stem;

  std::string chunk(std::size_t index) const { return stem + "_" + std::to_string(index) + ".mp3"; }
  std::string joined() const { return stem + ".mp3"; }
  std::string wav() const { return stem + ".wav"; }
};

PartFiles part_files(std::uint64_t place) {
  return {voice_file("zanli_speech_" + std::to_string(place))};
}

bool file_at_least(const std::string& path, std::size_t bytes) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && static_cast<std::size_t>(status.st_size) >= bytes;
}

// One speech job: its place among other jobs, its files and the flag it owns while current.
struct SpeechJob {
  SpeechControl& control;
  std::uint64_t generation;
  PartFiles files;

  bool current() const { return speech_is_current(control, generation); }
  RunResult run(const std::string& program, const std::vector<std::string>& args,
                const RunOptions& options = {}) const {
    return run_speech_tool(control, generation, program, args, options);
  }
  RunResult shell(const std::string& script) const {
    return run_speech_shell(control, generation, script);
  }
};

bool fetch_chunk(const SpeechJob& job, const std::string& lang, const std::string& chunk,
                 std::size_t index) {
  const std::string path = job.files.chunk(index);
  // curl refuses an announced longer answer; the kernel stops it at the cap when none is
  // announced.
  RunOptions capped;
  capped.max_file_bytes = MAX_CHUNK_FILE_BYTES;
  const RunResult curl = job.run("curl",
                                 {"-4",
                                  "-s",
                                  "-L",
                                  "-f",
                                  "-A",
                                  "Mozilla/5.0",
                                  "-G",
                                  tts_endpoint(),
                                  "--data-urlencode",
                                  "ie=UTF-8",
                                  "--data-urlencode",
                                  "client=tw-ob",
                                  "--data-urlencode",
                                  "tl=" + lang,
                                  "--data-urlencode",
                                  "q=" + chunk,
                                  "-o",
                                  path,
                                  "--connect-timeout",
                                  "4",
                                  "--max-time",
                                  "8",
                                  "--max-filesize",
                                  std::to_string(MAX_CHUNK_FILE_BYTES)},
                                 capped);
  const bool counted = curl && curl->success() && file_at_least(path, MIN_CHUNK_FILE_BYTES);
  // What is left of a refused or cut-off download is not kept in memory-backed storage.
  if (!counted) ::unlink(path.c_str());
  return counted;
}

bool played(const RunResult& aplay, bool bluetooth) {
  if (!aplay || !aplay->success()) return false;
  const std::string errors = to_utf8_lossy(aplay->stderr_bytes);
  return !contains(errors, "error:") && !(bluetooth && contains(errors, "No such device"));
}

// Mutes the speaker and switches its path off while a headset plays.
std::string speaker_off_script() {
  const DeviceDescription& device = chosen_device();
  std::string script = "echo 1 > " + shell_path(sysroot_path(device.firmware.speaker_mute));
  for (const MixerSetting& setting : device.speaker.path_off) {
    script += " 2>/dev/null; " + tinymix_command(device.mixer_card, setting);
  }
  return script + " 2>/dev/null || true";
}

// Returns true when the job is over (played, or stopped).
bool play_on_bluetooth(const SpeechJob& job) {
  // A console whose firmware names no headset file (the H700 family) plays on ALSA's default.
  if (chosen_device().firmware.bluetooth_address.empty()) return false;
  if (!file_exists(bluetooth_address_file())) return false;
  const std::string address = trim_copy(read_file(bluetooth_address_file()).value_or(""));
  std::vector<std::string> sinks;
  if (!address.empty()) sinks.push_back("bluealsa:DEV=" + address);
  sinks.push_back("bluealsa");
  for (const auto& sink : sinks) {
    if (!job.current()) return true;
    const RunResult aplay = job.run("aplay", {"-D", sink, "-q", "--buffer-time=200000",
                                              "--period-time=50000", job.files.wav()});
    if (!played(aplay, true)) continue;
    std::cout << "[Speech] Audio played on Bluetooth sink " << sink << "\n" << std::flush;
    if (job.current()) job.shell(speaker_off_script());
    return true;
  }
  return false;
}

bool play_on_speaker(const SpeechJob& job) {
  if (!job.current()) return true;
  apply_speaker_volume();
  for (const char* sink : {"default", "sysdefault:CARD=audiocodec", "PlaybackDmix"}) {
    if (!job.current()) return true;
    const RunResult aplay = job.run("aplay", {"-D", sink, "-q", "--buffer-time=100000",
                                              "--period-time=25000", job.files.wav()});
    if (!played(aplay, false)) continue;
    std::cout << "[Speech] aplay played successfully on speaker sink " << sink << "\n"
              << std::flush;
    return true;
  }
  return false;
}

void play_last_resort(const SpeechJob& job) {
  if (!job.current()) return;
  const auto aplay =
      run_speech_tool_status(job.control, job.generation, "aplay", {"-q", job.files.wav()});
  if (aplay && aplay->success()) return;
  if (!job.current()) return;
  const std::string mp3 = shell_path(job.files.joined());
  job.shell(std::string(FFMPEG) + " -i " + mp3 +
            " -vn -af 'volume=3.0,alimiter=limit=0.95' -f s16le -ar 48000 -ac 2 - 2>/dev/null | "
            "aplay -D default -q -t raw -f S16_LE -r 48000 -c 2 - 2>/dev/null || mpg123 -q " +
            mp3 + " 2>/dev/null");
}

// Fetches the chunks and joins and converts them; true when there is something to play.
bool prepare(const SpeechJob& job, const std::string& lang,
             const std::vector<std::string>& chunks) {
  std::vector<std::string> fetched;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (!job.current()) return false;
    if (fetch_chunk(job, lang, chunks[i], i)) fetched.push_back(shell_path(job.files.chunk(i)));
  }
  if (fetched.empty()) {
    std::cout << "[Speech] No audio chunks received.\n" << std::flush;
    return false;
  }
  if (!job.current()) return false;
  std::string join = "cat";
  for (const auto& path : fetched) join += " " + path;
  job.shell(join + " > " + shell_path(job.files.joined()));
  if (!job.current() || !file_exists(job.files.joined())) return false;
  job.run(FFMPEG, {"-y", "-i", job.files.joined(), "-vn", "-af", "volume=3.0,alimiter=limit=0.95",
                   "-ar", "48000", "-ac", "2", job.files.wav()});
  return job.current();
}

void play(const SpeechJob& job) {
  if (play_on_bluetooth(job)) return;
  if (play_on_speaker(job)) return;
  play_last_resort(job);
}

// The part's files go when its job ends, however it ends (the folder lives in memory).
void remove_part_files(const PartFiles& files, std::size_t chunks) {
  for (std::size_t i = 0; i < chunks; ++i) ::unlink(files.chunk(i).c_str());
  ::unlink(files.joined().c_str());
  ::unlink(files.wav().c_str());
}

// Holds the job's turn in the playing order: when the job ends it waits for its turn (so a part
// that had nothing to play cannot let a later one play early), gives up the speaking flag only
// when no later part is coming, and passes the turn on.
class TurnGuard {
 public:
  TurnGuard(SpeechControl& control, const SpeechTicket& ticket)
      : control_(control), ticket_(ticket) {}
  TurnGuard(const TurnGuard&) = delete;
  TurnGuard& operator=(const TurnGuard&) = delete;
  ~TurnGuard() {
    if (!wait_for_speech_turn(control_, ticket_)) return;
    if (!later_speech_started(control_, ticket_)) set_speaking_flag(control_, false);
    end_speech_turn(control_, ticket_);
  }

 private:
  SpeechControl& control_;
  SpeechTicket ticket_;
};

}  // namespace

std::string bluetooth_address_file() {
  return tmp_path(chosen_device().firmware.bluetooth_address);
}

void speak_text(const std::string& text, const std::string& voice_lang, SpeechControl& control,
                const SpeechTicket& ticket) {
  const TurnGuard turn(control, ticket);
  const std::string cleaned = clean_for_speech(text);
  if (trim(cleaned).empty()) return;
  const std::string lang = pick_speech_language(cleaned, voice_lang);
  const std::vector<std::string> chunks = split_speech_chunks(cleaned);
  if (chunks.empty()) return;

  if (!speech_is_current(control, ticket.generation)) return;
  const auto folder = voice_folder();
  if (!folder) {
    std::cout << "[Speech] No private folder for speech files in " << overrides().tmp_dir << "\n"
              << std::flush;
    return;
  }
  const SpeechJob job{control, ticket.generation, part_files(ticket.place)};
  set_speaking_flag(control, true);
  std::cout << "[Speech] Fetching " << chunks.size() << " chunks for TTS (lang: " << lang
            << ")...\n"
            << std::flush;
  // Made ready while the part before plays; played when that part has ended.
  if (prepare(job, lang, chunks) && wait_for_speech_turn(control, ticket)) {
    // The part before may have given up the flag just before this part was started.
    set_speaking_flag(control, true);
    play(job);
  }
  remove_part_files(job.files, chunks.size());
}

}  // namespace zanli
