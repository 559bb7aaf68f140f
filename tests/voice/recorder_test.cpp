#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "files/files.h"
#include "support/temp_dir.h"
#include "voice/voice_recorder.h"
#include "voice_fixture.h"

namespace zanli {
namespace {

using test::IsolatedEnvironment;
using test::ToolStandIns;

TEST(StartRecording, FallsBackToTinycapAndDeletesTheOldRecording) {
  IsolatedEnvironment env;
  ToolStandIns tools(env, "");  // no arecord anywhere on PATH
  tools.add("tinycap", "exec /bin/sleep 600");
  const std::string path = env.tmp().write("zanli_voice.wav", "old recording");

  VoiceRecorder recorder = start_recording(path);
  EXPECT_EQ(recorder.path, path);
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(recorder.process);
  const pid_t pid = recorder.process->pid();
  ASSERT_TRUE(test::wait_until([&] { return !tools.log().empty(); }));
  EXPECT_EQ(tools.log(),
            std::vector<std::string>{"tinycap|" + path + "|-D|0|-d|0|-c|1|-r|16000|-b|16"});

  stop_recording(recorder);
  EXPECT_FALSE(recorder.process);
  EXPECT_NE(::kill(pid, 0), 0);  // killed and reaped: the pid is gone
  stop_recording(recorder);      // a second stop does nothing
}

// Another local user may plant a link at the recording's fixed name in the shared temporary
// folder, even between the deletion of the old recording and the recorder's start (here: while
// the mixer is set); the recorder never writes through it.
TEST(StartRecording, ALinkPlantedInTheTemporaryFolderIsNotFollowed) {
  IsolatedEnvironment env;
  ToolStandIns tools(env, test::original_path());
  const test::TempDir elsewhere;
  const std::string victim = elsewhere.write("victim", "precious");
  tools.add("tinymix", "ln -sf '" + victim + "' '" + env.tmp().file("zanli_voice.wav") + "'");
  tools.add("amixer");
  tools.add("arecord", "for last in \"$@\"; do :; done; echo recorded > \"$last\"");

  VoiceRecorder recorder = start_recording(voice_wav_path());
  ASSERT_TRUE(recorder.process);
  ASSERT_TRUE(test::wait_until([&] { return recorder.process->has_exited(); }));
  stop_recording(recorder);
  EXPECT_EQ(read_file(victim).value_or(""), "precious");
  EXPECT_EQ(read_file(recorder.path).value_or(""), "recorded\n");
}

TEST(StartRecording, WithoutAnyRecorderKeepsNoProcess) {
  IsolatedEnvironment env;
  ToolStandIns tools(env, "");
  const auto before = std::chrono::steady_clock::now();
  VoiceRecorder recorder = start_recording(voice_wav_path());
  EXPECT_FALSE(recorder.process);
  EXPECT_GE(recorder.started, before);
  stop_recording(recorder);
  EXPECT_FALSE(recording_time_exceeded(recorder, recorder.started + std::chrono::hours(1)));
}

TEST(StopRecording, RecorderThatEndedOnItsOwnIsReaped) {
  IsolatedEnvironment env;
  ToolStandIns tools(env, "");
  tools.add("arecord",
            "exit 1");  // started, then failed: not noticed by the start
  VoiceRecorder recorder = start_recording(voice_wav_path());
  ASSERT_TRUE(recorder.process);
  ASSERT_TRUE(test::wait_until([&] { return tools.log().size() == 1; }));
  EXPECT_EQ(tools.log().front().rfind("arecord|-D|default|", 0), 0u);
  const pid_t pid = recorder.process->pid();
  // Ended and not yet reaped: a zombie until the stop.
  ASSERT_TRUE(test::wait_until([&] {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
    return stat.substr(stat.rfind(')') + 1, 3) == " Z ";
  }));
  stop_recording(recorder);
  EXPECT_FALSE(recorder.process);
  EXPECT_NE(::kill(pid, 0), 0);  // reaped: the pid is gone
}

TEST(RecordingTimeExceeded, StrictlyMoreThanTenSeconds) {
  IsolatedEnvironment env;
  ToolStandIns tools(env, "");
  tools.add("arecord", "exec /bin/sleep 600");
  VoiceRecorder recorder = start_recording(voice_wav_path());
  ASSERT_TRUE(recorder.process);
  EXPECT_FALSE(recording_time_exceeded(recorder, recorder.started + MAX_RECORDING_TIME));
  EXPECT_TRUE(recording_time_exceeded(
      recorder, recorder.started + MAX_RECORDING_TIME + std::chrono::nanoseconds(1)));
  stop_recording(recorder);
}

}  // namespace
}  // namespace zanli
