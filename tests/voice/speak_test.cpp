#include "voice/speak.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>

#include "support/fake_http_server.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "voice/voice_folder.h"
#include "voice_fixture.h"

namespace zanli {
namespace {

using test::FakeHttpServer;
using test::IsolatedEnvironment;
using test::read_all;
using test::RecordedRequest;
using test::ScriptedResponse;

ScriptedResponse mp3(const std::string& path) {
  return test::respond(200, read_all(path), "audio/mpeg");
}

// How the ALSA "default" device behaves in a test.
enum class DefaultSink { File, Broken, Fifo };

// A speech job's world: a fake speech service, the real ffmpeg and aplay with
// an ALSA setup whose devices write into files, and a stand-in tinymix.
struct SpeechRig {
  IsolatedEnvironment env;
  FakeHttpServer tts;
  test::ToolStandIns tools{env, test::original_path()};
  test::TempDir sinks;
  SpeechControl control;

  explicit SpeechRig(DefaultSink default_sink = DefaultSink::File) {
    env.set("ZANLI_TTS_ENDPOINT", tts.base_url() + "/translate_tts");
    tools.add("tinymix");
    std::filesystem::create_directories(env.sysroot().path() + "/sys/class/speaker");
    std::string config = "pcm.null_sink { type null }\n";
    switch (default_sink) {
      case DefaultSink::File:
        config += "pcm.default " + file_sink("default.wav", "wav") + "\n";
        break;
      case DefaultSink::Broken:
        config += "pcm.default { type hw card 99 }\n";
        break;
      case DefaultSink::Fifo:
        ::mkfifo(sink("default.raw").c_str(), 0600);
        config += "pcm.default " + file_sink("default.raw", "raw") + "\n";
        break;
    }
    config +=
        "pcm.sysdefault { @args [ CARD ] @args.CARD { type string "
        "default \"x\" } " +
        file_body("sysdefault.wav", "wav") + " }\n";
    config += "pcm.PlaybackDmix " + file_sink("dmix.wav", "wav") + "\n";
    config += "pcm.bluealsa { @args [ DEV ] @args.DEV { type string default \"\" } " +
              file_body("bluetooth.wav", "wav") + " }\n";
    env.set("ALSA_CONFIG_PATH", sinks.write("asound.conf", config));
  }

  std::string sink(const std::string& name) const { return sinks.file(name); }
  std::string file_body(const std::string& name, const std::string& format) const {
    return "type file slave.pcm \"null_sink\" file \"" + sink(name) + "\" format \"" + format +
           "\"";
  }
  std::string file_sink(const std::string& name, const std::string& format) const {
    return "{ " + file_body(name, format) + " }";
  }
  bool played_on(const std::string& name) const { return std::filesystem::exists(sink(name)); }

  // Runs a speech job as the run loop starts one: stop what plays, then take
  // the ticket.
  std::string speak(const std::string& text, const std::string& lang = "auto") {
    testing::internal::CaptureStdout();
    stop_speech(control);
    speak_text(text, lang, control, take_speech_ticket(control));
    return testing::internal::GetCapturedStdout();
  }
  // The shell's cat (which joins the chunks) also leaves a copy of what it joined here, since
  // the job removes its own files when it ends.
  std::string keep_joined_copy() {
    tools.add("cat", "/usr/bin/cat \"$@\" | /usr/bin/tee '" + sink("joined.mp3") + "'");
    return sink("joined.mp3");
  }
  // What an MP3 sounds like after the job's conversion, made here independently.
  std::string converted_pcm(const std::string& mp3) const {
    const std::string pcm = sinks.file("expected.raw");
    const int status = std::system(("/usr/bin/ffmpeg -loglevel error -y -i '" + mp3 +
                                    "' -vn -af volume=3.0,alimiter=limit=0.95 -ar 48000 -ac 2 "
                                    "-f s16le '" +
                                    pcm + "'")
                                       .c_str());
    return status == 0 ? read_all(pcm) : std::string();
  }
  std::vector<std::string> queries() const {
    std::vector<std::string> out;
    for (const auto& request : tts.requests()) out.push_back(request.query());
    return out;
  }
};

// Speech files left in the voice folder.
std::vector<std::string> speech_files_left() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(*voice_folder())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("zanli_speech")) names.push_back(name);
  }
  return names;
}

// ffmpeg fills in the RIFF size when it has written the whole file.
bool wav_complete(const std::string& path) {
  const std::string bytes = read_all(path);
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return false;
  std::uint32_t riff = 0;
  for (int i = 3; i >= 0; --i) riff = riff << 8 | static_cast<unsigned char>(bytes[4 + i]);
  return riff == bytes.size() - 8;
}

struct WavFormat {
  int channels = 0;
  int rate = 0;
  std::size_t data_bytes = 0;
};
WavFormat wav_format(const std::string& path) {
  const std::string bytes = read_all(path);
  if (bytes.size() < 44) return {};
  auto u16 = [&](std::size_t at) {
    return static_cast<int>(static_cast<unsigned char>(bytes[at]) |
                            static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  return {u16(22), u16(24) | u16(26) << 16, bytes.size() - 44};
}

// Audio of about a second at 48 kHz, 2 channels, 16 bits.
constexpr std::size_t ONE_SECOND_BYTES = 48000 * 2 * 2;

TEST(SpeakText, TwoChunkAnswerIsConvertedAndPlayedOnTheSpeaker) {
  SpeechRig rig;
  rig.tts.on("/translate_tts", mp3(test::audio_fixtures().short_mp3), true);
  const std::string joined = rig.keep_joined_copy();
  const std::string printed = rig.speak("## Answer\nFirst sentence here. **Second** one!");

  EXPECT_NE(printed.find("[Speech] Fetching 2 chunks for TTS (lang: en)...\n"), std::string::npos);
  EXPECT_NE(printed.find("[Speech] aplay played successfully on speaker sink default\n"),
            std::string::npos)
      << printed;
  const auto queries = rig.queries();
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_EQ(queries[0].rfind("ie=UTF-8&client=tw-ob&tl=en&q=First", 0), 0u) << queries[0];
  EXPECT_EQ(queries[1].rfind("ie=UTF-8&client=tw-ob&tl=en&q=Second", 0), 0u) << queries[1];
  EXPECT_EQ(rig.tts.requests()[0].header("user-agent"), "Mozilla/5.0");

  // The chunks were joined in order, converted to 48 kHz stereo and played.
  const std::string chunk = read_all(test::audio_fixtures().short_mp3);
  EXPECT_EQ(read_all(joined), chunk + chunk);
  const WavFormat played = wav_format(rig.sink("default.wav"));
  EXPECT_EQ(played.channels, 2);
  EXPECT_EQ(played.rate, 48000);
  EXPECT_GT(played.data_bytes, ONE_SECOND_BYTES);
  EXPECT_FALSE(rig.played_on("sysdefault.wav"));
  EXPECT_FALSE(rig.control.speaking_flag);
  EXPECT_EQ(speech_files_left(), std::vector<std::string>{}) << "the part's files are removed";

  // The speaker was set up first: volume 10 when the firmware tells nothing.
  const auto calls = rig.tools.log();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].rfind("cat|", 0), 0u);
  EXPECT_EQ(calls[1], "tinymix|-D|0|set|3|19");
  EXPECT_EQ(read_all(rig.env.sysroot().path() + "/sys/class/speaker/mute"), "0\n");
}

TEST(SpeakText, StopBetweenChunksPlaysNothing) {
  // Declared before the rig: the fake service's thread may still be answering from it when the
  // test ends, and the rig (with that thread) must go first.
  const std::string chunk = read_all(test::audio_fixtures().short_mp3);
  SpeechRig rig;
  rig.tts.on("/translate_tts", [&](const RecordedRequest&) {
    stop_speech(rig.control);  // B pressed while the first chunk downloads
    return test::respond(200, chunk, "audio/mpeg");
  });
  rig.speak("One sentence. Another sentence. A third one.");
  EXPECT_EQ(rig.tts.request_count(), 1u);
  EXPECT_FALSE(rig.control.speaking_flag);
  EXPECT_EQ(speech_files_left(), std::vector<std::string>{});
  EXPECT_FALSE(rig.played_on("default.wav"));
  EXPECT_TRUE(rig.tools.log().empty());  // not even the speaker was touched
}

TEST(SpeakText, FailingSinkFallsThroughToTheNext) {
  SpeechRig rig(DefaultSink::Broken);
  rig.tts.on("/translate_tts", mp3(test::audio_fixtures().short_mp3), true);
  const std::string printed = rig.speak("Hello there.");
  EXPECT_NE(printed.find("[Speech] aplay played successfully on speaker sink "
                         "sysdefault:CARD=audiocodec\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(wav_format(rig.sink("sysdefault.wav")).rate, 48000);
  EXPECT_FALSE(rig.played_on("dmix.wav"));
}

TEST(SpeakText, BluetoothHeadsetTakesThePlaybackAndSilencesTheSpeaker) {
  for (const std::string address : {"AA:BB:CC:DD:EE:FF\n", ""}) {
    SpeechRig rig;
    rig.tts.on("/translate_tts", mp3(test::audio_fixtures().short_mp3), true);
    rig.env.tmp().write("btdev_addr", address);
    const std::string printed = rig.speak("Hello there.");
    const std::string sink =
        address.empty() ? "bluealsa" : "bluealsa:DEV=" + address.substr(0, address.size() - 1);
    EXPECT_NE(printed.find("[Speech] Audio played on Bluetooth sink " + sink + "\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(wav_format(rig.sink("bluetooth.wav")).channels, 2);
    EXPECT_FALSE(rig.played_on("default.wav"));
    EXPECT_EQ(read_all(rig.env.sysroot().path() + "/sys/class/speaker/mute"), "1\n");
    EXPECT_EQ(rig.tools.log(),
              (std::vector<std::string>{"tinymix|-D|0|set|14|0", "tinymix|-D|0|set|15|0"}));
    EXPECT_FALSE(rig.control.speaking_flag);
  }
}

TEST(SpeakText, ChunkFilesOf500BytesOrFailedDownloadsAreLeftOut) {
  const std::string audio = read_all(test::audio_fixtures().short_mp3);
  SpeechRig rig;
  rig.tts.on("/translate_tts", [&](const RecordedRequest& request) {
    const std::string query = request.query();
    if (query.find("q=One") != std::string::npos) return test::respond(200, std::string(500, 'x'));
    if (query.find("q=Two") != std::string::npos) return test::respond(200, std::string(501, 'y'));
    if (query.find("q=Four") != std::string::npos) return test::respond(404, "no");
    return test::respond(200, audio, "audio/mpeg");
  });
  const std::string joined = rig.keep_joined_copy();
  rig.speak("One. Two. Three. Four.");
  EXPECT_EQ(rig.tts.request_count(), 4u);
  EXPECT_EQ(read_all(joined), std::string(501, 'y') + audio);
}

// A chunk answer past the cap is stopped, whether its length is announced or not, and nothing
// of it stays in the temporary folder.
TEST(SpeakText, OversizedChunksAreStoppedAndThrownAway) {
  const std::string audio = read_all(test::audio_fixtures().short_mp3);
  SpeechRig rig;
  const std::string huge(3 * 1024 * 1024, 'z');
  rig.tts.on("/translate_tts", [&](const RecordedRequest& request) {
    const std::string query = request.query();
    ScriptedResponse answer = test::respond(200, huge, "audio/mpeg");
    if (query.find("q=One") != std::string::npos) return answer;
    answer.unannounced_length = true;
    if (query.find("q=Two") != std::string::npos) return answer;
    return test::respond(200, audio, "audio/mpeg");
  });
  const std::string joined_copy = rig.keep_joined_copy();
  rig.speak("One. Two. Three.");
  EXPECT_EQ(rig.tts.request_count(), 3u);
  const std::string joined = read_all(joined_copy);
  EXPECT_TRUE(joined == audio) << joined.size() << " bytes joined";
  const auto calls = rig.tools.log();
  ASSERT_FALSE(calls.empty());
  // The rig's first job has the first place.
  EXPECT_EQ(calls[0], "cat|" + voice_file("zanli_speech_0_2.mp3")) << "only the third chunk";
  EXPECT_EQ(speech_files_left(), std::vector<std::string>{});
}

// Another local user may plant links at the fixed names in the shared temporary folder while an
// answer is being fetched; nothing the job writes goes through them.
TEST(SpeakText, LinksPlantedInTheTemporaryFolderAreNotFollowed) {
  const std::string audio = read_all(test::audio_fixtures().short_mp3);
  SpeechRig rig;
  const test::TempDir victims;
  std::vector<std::string> planted;
  rig.tts.on("/translate_tts", [&](const RecordedRequest&) {
    if (planted.empty()) {
      for (const char* name :
           {"zanli_speech_0_1.mp3", "zanli_speech_0.mp3", "zanli_speech_0.wav"}) {
        const std::string victim = victims.write(name, "precious");
        ::symlink(victim.c_str(), rig.env.tmp().file(name).c_str());
        planted.push_back(victim);
      }
    }
    return test::respond(200, audio, "audio/mpeg");
  });
  rig.speak("One sentence. Another sentence.");
  EXPECT_EQ(rig.tts.request_count(), 2u);
  ASSERT_EQ(planted.size(), 3u);
  for (const auto& victim : planted) EXPECT_TRUE(read_all(victim) == "precious") << victim;
  EXPECT_TRUE(rig.played_on("default.wav"));
}

TEST(SpeakText, NothingToSayOrNothingReceived) {
  {
    SpeechRig rig;
    // A title, a rule and emoji: nothing to read (code would be said as "code omitted").
    const std::string printed = rig.speak("# Only a title\n\n---\n\n\U0001F680\U0001F389");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(rig.tts.request_count(), 0u);
  }
  {
    SpeechRig rig;
    rig.tts.on("/translate_tts", test::respond(503, "busy"), true);
    const std::string printed = rig.speak("Xin chào. Hẹn gặp lại.", "auto");
    EXPECT_NE(printed.find("(lang: vi)"), std::string::npos);
    EXPECT_NE(printed.find("[Speech] No audio chunks received.\n"), std::string::npos);
    EXPECT_EQ(rig.tts.request_count(), 2u);
    EXPECT_FALSE(rig.control.speaking_flag);
    EXPECT_EQ(speech_files_left(), std::vector<std::string>{});
    EXPECT_FALSE(rig.played_on("default.wav"));
  }
}

// Reads the FIFO behind ALSA's "default" device; each writer's run is one
// session. The first session stalls after a little audio until released, so the
// test can act while it plays.
class FifoListener {
 public:
  explicit FifoListener(std::string path) : path_(std::move(path)) {
    thread_ = std::thread([this] { run(); });
  }
  ~FifoListener() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      released_ = true;
    }
    changed_.notify_all();
    // Pairs with the reader's blocking open so it can see it is done.
    const int fd = ::open(path_.c_str(), O_WRONLY);
    if (fd >= 0) ::close(fd);
    thread_.join();
  }
  bool wait_for_first_audio() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60),
                             [&] { return !sessions_.empty() && sessions_[0].size() >= 8192; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> sessions() {
    std::lock_guard lock(mutex_);
    return sessions_;
  }

 private:
  void run() {
    for (;;) {
      const int fd = ::open(path_.c_str(), O_RDONLY);
      if (fd < 0) return;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) {
          ::close(fd);
          return;
        }
        sessions_.emplace_back();
      }
      char buffer[4096];
      for (;;) {
        {
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [&] { return released_ || sessions_[0].size() < 8192; });
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        std::lock_guard lock(mutex_);
        sessions_.back().append(buffer, static_cast<std::size_t>(n));
        changed_.notify_all();
      }
      ::close(fd);
      // The destructor's open may have paired with this session's end, not with a new open.
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
  }

  std::string path_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> sessions_;
  bool released_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

TEST(SpeakText, NewAnswerDuringPlaybackIsHeardAlone) {
  SpeechRig rig(DefaultSink::Fifo);
  const auto& audio = test::audio_fixtures();
  rig.tts.on("/translate_tts", [&](const RecordedRequest& request) {
    const bool old_answer = request.query().find("q=Old") != std::string::npos;
    return test::respond(200, read_all(old_answer ? audio.long_mp3 : audio.short_mp3),
                         "audio/mpeg");
  });
  const std::string expected = rig.converted_pcm(audio.short_mp3);
  ASSERT_FALSE(expected.empty());

  FifoListener speaker(rig.sink("default.raw"));
  const SpeechTicket old_ticket = take_speech_ticket(rig.control);
  std::thread old_job([&] { speak_text("Old answer.", "en", rig.control, old_ticket); });
  ASSERT_TRUE(speaker.wait_for_first_audio());
  EXPECT_TRUE(rig.control.speaking_flag);

  // The run loop on a new answer: stop speech, start the next job at once.
  stop_speech(rig.control);
  const SpeechTicket new_ticket = take_speech_ticket(rig.control);
  std::thread new_job([&] { speak_text("New answer.", "en", rig.control, new_ticket); });
  speaker.release();
  old_job.join();
  new_job.join();

  const auto sessions = speaker.sessions();
  ASSERT_EQ(sessions.size(), 2u);
  // The new answer whole (aplay pads its last period with silence), and nothing
  // after it.
  ASSERT_GE(sessions[1].size(), expected.size());
  EXPECT_LT(sessions[1].size(), expected.size() + 4800 + 1);
  EXPECT_TRUE(sessions[1].compare(0, expected.size(), expected) == 0);
  // The old job did not fall through to another sink.
  EXPECT_FALSE(rig.played_on("sysdefault.wav"));
  EXPECT_FALSE(rig.played_on("dmix.wav"));
  EXPECT_FALSE(rig.control.speaking_flag);
}

// True when the audio a sink received is the expected audio whole (aplay pads its last period
// with silence) and nothing after it.
bool heard_whole(const std::string& session, const std::string& expected) {
  return session.size() >= expected.size() && session.size() <= expected.size() + 4800 &&
         session.compare(0, expected.size(), expected) == 0;
}

// The speech service answers the part starting "First" with the long recording and any other
// with the short one; returns what each sounds like once converted.
std::pair<std::string, std::string> serve_long_then_short(SpeechRig& rig) {
  const auto& audio = test::audio_fixtures();
  rig.tts.on("/translate_tts", [&audio](const RecordedRequest& request) {
    const bool first = request.query().find("q=First") != std::string::npos;
    return test::respond(200, read_all(first ? audio.long_mp3 : audio.short_mp3), "audio/mpeg");
  });
  return {rig.converted_pcm(audio.long_mp3), rig.converted_pcm(audio.short_mp3)};
}

// The run loop hands an answer's next part over while the part before plays: the next part is
// downloaded and converted meanwhile (in files of its own), so it plays as soon as the part
// before ends, whole and once.
TEST(SpeakText, NextPartIsMadeReadyWhileThePartBeforePlays) {
  SpeechRig rig(DefaultSink::Fifo);
  const auto [first_pcm, second_pcm] = serve_long_then_short(rig);
  ASSERT_FALSE(first_pcm.empty());
  ASSERT_FALSE(second_pcm.empty());

  FifoListener speaker(rig.sink("default.raw"));
  stop_speech(rig.control);
  const SpeechTicket first = take_speech_ticket(rig.control);
  std::thread first_job([&] { speak_text("First part.", "en", rig.control, first); });
  ASSERT_TRUE(speaker.wait_for_first_audio());

  // The first part is held mid-play from here until released.
  const SpeechTicket second = take_speech_ticket(rig.control);
  std::thread second_job([&] { speak_text("Second part.", "en", rig.control, second); });
  const std::string second_wav =
      voice_file("zanli_speech_" + std::to_string(second.place) + ".wav");
  EXPECT_TRUE(test::wait_until([&] { return wav_complete(second_wav); }, std::chrono::seconds(60)))
      << "the second part is downloaded and converted while the first plays";
  EXPECT_EQ(rig.tts.request_count(), 2u);
  EXPECT_EQ(speaker.sessions().size(), 1u) << "and waits for the first to end";
  EXPECT_TRUE(rig.control.speaking_flag);

  speaker.release();
  first_job.join();
  second_job.join();
  const auto sessions = speaker.sessions();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_TRUE(heard_whole(sessions[0], first_pcm));
  EXPECT_TRUE(heard_whole(sessions[1], second_pcm));
  EXPECT_FALSE(rig.control.speaking_flag);
  EXPECT_EQ(speech_files_left(), std::vector<std::string>{});
}

// Parts play in the order they were handed over, even when a later part is ready first.
TEST(SpeakText, PartsPlayInTheOrderTheyWereHandedOver) {
  SpeechRig rig(DefaultSink::Fifo);
  const auto [first_pcm, second_pcm] = serve_long_then_short(rig);

  FifoListener speaker(rig.sink("default.raw"));
  speaker.release();
  stop_speech(rig.control);
  const SpeechTicket first = take_speech_ticket(rig.control);
  const SpeechTicket second = take_speech_ticket(rig.control);
  // The second part's job runs first and is ready before the first part's job begins.
  std::thread second_job([&] { speak_text("Second part.", "en", rig.control, second); });
  ASSERT_TRUE(test::wait_until(
      [&] {
        return wav_complete(voice_file("zanli_speech_" + std::to_string(second.place) + ".wav"));
      },
      std::chrono::seconds(60)));
  EXPECT_TRUE(speaker.sessions().empty());
  std::thread first_job([&] { speak_text("First part.", "en", rig.control, first); });
  first_job.join();
  second_job.join();
  const auto sessions = speaker.sessions();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_TRUE(heard_whole(sessions[0], first_pcm));
  EXPECT_TRUE(heard_whole(sessions[1], second_pcm));
  EXPECT_FALSE(rig.control.speaking_flag);
}

// A stop while one part plays and the next waits ready (or is still being made ready) ends both:
// nothing more is heard and their files are gone.
TEST(SpeakText, StopEndsThePlayingPartAndThoseMadeReady) {
  SpeechRig rig(DefaultSink::Fifo);
  const auto& audio = test::audio_fixtures();
  rig.tts.on("/translate_tts", mp3(audio.long_mp3), true);
  FifoListener speaker(rig.sink("default.raw"));
  stop_speech(rig.control);
  const SpeechTicket first = take_speech_ticket(rig.control);
  std::thread first_job([&] { speak_text("First part.", "en", rig.control, first); });
  ASSERT_TRUE(speaker.wait_for_first_audio());
  const SpeechTicket second = take_speech_ticket(rig.control);
  std::thread second_job([&] { speak_text("Second part.", "en", rig.control, second); });
  ASSERT_TRUE(test::wait_until(
      [&] {
        return wav_complete(voice_file("zanli_speech_" + std::to_string(second.place) + ".wav"));
      },
      std::chrono::seconds(60)));
  const SpeechTicket third = take_speech_ticket(rig.control);
  std::thread third_job([&] { speak_text("Third part.", "en", rig.control, third); });

  stop_speech(rig.control);
  first_job.join();
  second_job.join();
  third_job.join();
  speaker.release();
  EXPECT_EQ(speaker.sessions().size(), 1u) << "nothing played after the stop";
  EXPECT_FALSE(rig.control.speaking_flag);
  EXPECT_EQ(speech_files_left(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zanli
