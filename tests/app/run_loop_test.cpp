// The run loop driven frame by frame with stand-in job bodies and a fake clock: the order of the
// frame's steps, one result per channel per frame, result application, time limits, pacing and
// the MENU exit.
#include <gtest/gtest.h>

#include <signal.h>

#include "actions/exit_paths.h"
#include "actions/shared_actions.h"
#include "app/apply_results.h"
#include "config/overrides.h"
#include "conversation/conversation_state.h"
#include "files/files.h"
#include "loop_fixture.h"
#include "state/settings_hook.h"
#include "support/process.h"

namespace zanli::test {
namespace {

using namespace std::chrono_literals;

const OtaManifest NEWER{"1.3.0", "Spring build", "- faster", "http://127.0.0.1:1/app",
                        2.5f,    std::nullopt,   {}};

TEST_F(LoopTest, SettingsAreReloadedBeforeTheLinkedReturnIsTested) {
  state.screen = Screen::QrLogin;
  state.key_linked_at = time.now - 2s;  // an older link, due to return
  AiSettings linked = state.settings;
  linked.api_key = "AIzaSyNEWKEY";
  ASSERT_TRUE(save_settings(state.settings_path, linked, SettingsFlavor::App));

  const Instant frame_start = time.now;
  frame();
  // The new key restarted the 1.8 s confirmation before the return was tested.
  EXPECT_EQ(state.screen, Screen::QrLogin);
  EXPECT_EQ(state.key_linked_at, frame_start);
}

// The app's writers of the settings file change only their own members of what the file holds
// at that moment, even when the daemon saved a record after the frame's reload.
TEST_F(LoopTest, AppWritersKeepWhatTheDaemonSavedSinceTheLastFrame) {
  struct Writer {
    const char* name;
    std::function<void(AppState&)> write;
    std::function<void(AiSettings&)> own_change;
  };
  const std::vector<Writer> writers = {
      {"healed model", [](AppState& s) { apply_healed_model(s, HealedModel{"gemini-3.7-flash"}); },
       [](AiSettings& s) { s.model = "gemini-3.7-flash"; }},
      {"voice toggle", toggle_voice_output, [](AiSettings& s) { s.voice_output = false; }},
      {"provider switch", switch_provider_and_save, [](AiSettings& s) {
         s.provider = "openai";
         s.model = "gpt-4o-mini";
         s.endpoint = openai_base_url();
       }}};
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    state.settings = default_settings();
    ASSERT_TRUE(save_app_settings(state));
    frame();

    AiSettings from_phone = state.settings;  // written by the daemon after this frame's reload
    from_phone.gemini_key = "AIzaSyFROMPHONE";
    from_phone.openai_key = "sk-fromphone";
    from_phone.theme = "light";
    ASSERT_TRUE(save_settings(state.settings_path, from_phone, SettingsFlavor::Daemon));

    writer.write(state);
    AiSettings expected = from_phone;
    writer.own_change(expected);
    const auto saved = parse_settings(*read_file(state.settings_path), SettingsFlavor::App);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(*saved, expected);
    EXPECT_EQ(state.settings, expected);
  }
}

TEST_F(LoopTest, HealedModelIsAppliedInTheFrameItArrives) {
  state.settings = default_settings();
  ASSERT_TRUE(save_app_settings(state));
  send_prompt(state, "hello");
  state.channels.healed_model.sender().send(HealedModel{"gemini-3.5-flash-lite"});
  frame();
  EXPECT_EQ(state.settings.model, "gemini-3.5-flash-lite");
  EXPECT_EQ(parse_settings(*read_file(state.settings_path), SettingsFlavor::App)->model,
            "gemini-3.5-flash-lite");
  // The repair is not the answer: the chat is still waiting.
  EXPECT_TRUE(state.thinking);
}

TEST_F(LoopTest, CommandThenResultsThenButtonsThenDrawAndPresent) {
  state.messages = {{"user", "old"}};
  write_command("clear");
  state.channels.transcription.sender().send(TranscriptionResult::recognised("spoken words"));
  state.channels.chat.sender().send(ChatResult::answer("first answer"));
  state.channels.update_check.sender().send(UpdateAvailable{NEWER});
  state.channels.install.sender().send(InstallResult::installed());
  on_button = [](AppState& s, ButtonCode code) {
    if (code == ButtonCode::X) s.screen = Screen::Keyboard;
  };
  press(ButtonCode::X);
  press(ButtonCode::A);

  frame();
  // "clear" came first; the dictated prompt went in before the chat answer.
  const std::vector<ChatMessage> expected{{"user", "spoken words"}, {"assistant", "first answer"}};
  EXPECT_EQ(state.messages, expected);
  // The install result followed the check result.
  EXPECT_EQ(state.update_state.kind, UpdateState::Kind::Installed);
  EXPECT_FALSE(state.pending_update);
  // The button after X went to the screen X opened; drawing came after all buttons.
  const std::vector<std::string> steps{"button 6 on screen 0", "button 4 on screen 1", "draw",
                                       "present"};
  EXPECT_EQ(log, steps);
}

TEST_F(LoopTest, CommandIsAppliedBeforeButtonsAndChatResultKeepsTheScreen) {
  write_command("keyboard");
  state.channels.chat.sender().send(ChatResult::answer("late answer"));
  press(ButtonCode::B);
  frame();
  EXPECT_EQ(log.front(), "button 5 on screen 1");
  EXPECT_EQ(state.screen, Screen::Keyboard);
  EXPECT_EQ(state.messages.back().content, "late answer");
}

TEST_F(LoopTest, AtMostOneMessagePerChannelPerFrame) {
  state.settings.voice_output = false;
  state.thinking = true;
  for (const char* text : {"one", "two"})
    state.channels.chat.sender().send(ChatResult::answer(text));
  state.channels.update_check.sender().send(UpdateAvailable{NEWER});
  state.channels.update_check.sender().send(UpdateUpToDate{});
  state.channels.install.sender().send(InstallResult::failure("disk full"));
  state.channels.install.sender().send(InstallResult::installed());

  frame();
  ASSERT_EQ(state.messages.size(), 1u);
  EXPECT_FALSE(state.thinking);
  EXPECT_EQ(state.update_state, UpdateState::failed("disk full"));
  EXPECT_EQ(state.pending_update, NEWER);

  frame();
  ASSERT_EQ(state.messages.size(), 2u);
  EXPECT_EQ(state.messages[1].content, "two");
  EXPECT_EQ(state.update_state, UpdateState::installed("Update installed successfully!"));
  EXPECT_FALSE(state.pending_update);
}

TEST_F(LoopTest, UpdateResultsMoveTheUpdateState) {
  state.screen = Screen::Keyboard;  // applied whatever the screen
  state.channels.update_check.sender().send(UpdateAvailable{NEWER});
  frame();
  EXPECT_EQ(state.update_state, UpdateState::available(NEWER));
  EXPECT_EQ(state.pending_update, NEWER);

  state.channels.update_check.sender().send(UpdateCheckFailed{"Network unreachable"});
  frame();
  EXPECT_EQ(state.update_state, UpdateState::failed("Network unreachable"));
  EXPECT_EQ(state.pending_update, NEWER);  // a failed check keeps what an earlier one found

  state.channels.update_check.sender().send(UpdateUpToDate{});
  frame();
  EXPECT_EQ(state.update_state, UpdateState::up_to_date("1.2.3"));
  EXPECT_FALSE(state.pending_update);
  EXPECT_EQ(state.screen, Screen::Keyboard);
}

TEST_F(LoopTest, FailuresBecomeAssistantEntriesWithTheirTexts) {
  state.screen = Screen::VoiceDictation;
  state.transcribing = true;
  state.thinking = true;
  state.scroll_offset = 300;
  state.channels.transcription.sender().send(TranscriptionResult::failure("No audio recorded"));
  state.channels.chat.sender().send(ChatResult::failure("Invalid API key", ErrorCause::KeyProblem));
  frame();
  state.channels.chat.sender().send(ChatResult::failure("Busy", ErrorCause::Busy));
  frame();
  ASSERT_EQ(state.messages.size(), 3u);
  EXPECT_EQ(state.messages[0].role, "assistant");
  EXPECT_EQ(state.messages[0].content,
            "[!] Voice Dictation Failed: No audio recorded\n\nPlease check your microphone or "
            "scan Phone QR [SELECT] to type from your phone.");
  EXPECT_EQ(state.messages[1].content,
            "[!] Request Failed: Invalid API key\n\nTip: Scan the Phone QR [SELECT] to configure "
            "your Google Gemini or ChatGPT API key.");
  // The key tip follows key problems only.
  EXPECT_EQ(state.messages[2].content, "[!] Request Failed: Busy");
  EXPECT_FALSE(state.transcribing);
  EXPECT_FALSE(state.thinking);
  EXPECT_EQ(state.scroll_offset, 0);
  EXPECT_EQ(state.screen, Screen::Chat);
  EXPECT_TRUE(jobs.spoken().empty());
}

TEST_F(LoopTest, ASecondPromptStopsTheAnswerStillComingAndOnlyItsOwnAnswerIsShown) {
  state.settings.voice_output = false;
  send_prompt(state, "first");
  send_prompt(state, "second");
  ASSERT_TRUE(wait_until([&] { return jobs.chats().size() == 2; }));
  // Each job got the transcript as it was when its prompt was sent: the first answer was stopped
  // before the second prompt and says so.
  for (const ChatJobInput& input : jobs.chats()) {
    EXPECT_EQ(input.transcript.back(), (ChatMessage{"user", input.prompt}));
    EXPECT_EQ(input.transcript.size(), input.prompt == "first" ? 1u : 3u);
    // The first request is ended; the jobs' threads may have started in either order.
    EXPECT_EQ(input.stop->load(), input.prompt == "first");
  }
  EXPECT_EQ(state.messages[1], (ChatMessage{"assistant", "[Answer stopped.]", 0}));
  EXPECT_EQ(state.messages[0].said(), "") << "the stopped prompt is no history";
  EXPECT_TRUE(state.thinking);
  jobs.open_gate();
  ASSERT_TRUE(wait_until([&] {
    frame();
    return !state.thinking;
  }));
  // Both results have come; the stopped one's changes nothing.
  ASSERT_TRUE(wait_until([&] {
    frame();
    return !state.channels.chat.has_pending() && state.messages.size() == 4;
  }));
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_EQ(state.messages.size(), 4u);
  EXPECT_EQ(state.messages[3], (ChatMessage{"assistant", "answer to second"}));
}

// A program standing in for a speech player: leader of its own process group, recorded the way
// speech jobs record theirs.
ChildProcess start_speech_process(SpeechControl& speech) {
  RunOptions options;
  options.process_group = 0;
  auto child = start_background("sleep", {"300"}, options);
  EXPECT_TRUE(child.ok());
  record_speech_group(speech, current_speech_generation(speech), child->pid());
  return std::move(child.value());
}

bool alive(pid_t pid) {
  // Reaped children are gone; an exited but unreaped one shows as a zombie.
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
  const auto close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

TEST_F(LoopTest, SpeechLimitStopsOnlySpeechAfter46WholeSeconds) {
  TempDir bin;
  ASSERT_EQ(::symlink("/bin/sleep", bin.file("curl").c_str()), 0);
  auto unrelated_sleep = start_background("sleep", {"300"});
  auto unrelated_curl = start_background(bin.file("curl"), {"300"});
  ASSERT_TRUE(unrelated_sleep.ok() && unrelated_curl.ok());
  ChildProcess player = start_speech_process(*state.speech);
  state.speech->speaking_flag = true;
  state.speech_started_at = time.now;

  time.advance(45900ms);
  frame();
  EXPECT_TRUE(state.speaking());
  EXPECT_TRUE(alive(player.pid()));

  time.advance(100ms);
  frame();
  EXPECT_FALSE(state.speaking());
  EXPECT_TRUE(wait_until([&] { return !alive(player.pid()); }));
  EXPECT_TRUE(alive(unrelated_sleep->pid()));
  EXPECT_TRUE(alive(unrelated_curl->pid()));
}

TEST_F(LoopTest, NewAnswerWithVoiceOnStopsOldSpeechAndSpeaksIt) {
  state.settings.voice_output = true;
  state.settings.voice_lang = "vi";
  ChildProcess old_player = start_speech_process(*state.speech);
  state.speech->speaking_flag = true;
  state.speech_started_at = time.now - 40s;
  jobs.on_speak([](const std::string&, SpeechControl& speech) { speech.speaking_flag = true; });

  state.channels.chat.sender().send(ChatResult::answer("new answer"));
  const Instant frame_start = time.now;
  frame();
  EXPECT_EQ(state.speech_started_at, frame_start);
  EXPECT_TRUE(wait_until([&] { return !alive(old_player.pid()); }));
  ASSERT_TRUE(wait_until([&] { return jobs.spoken().size() == 1; }));
  EXPECT_EQ(jobs.spoken()[0], "new answer|vi");

  // The 45 s limit counts from the new answer.
  time.advance(10s);
  frame();
  EXPECT_TRUE(state.speaking());
}

TEST_F(LoopTest, DictationIsSentJustAfterTenSeconds) {
  state.audio.start_recording = [this](const std::string& path) {
    recordings_started.push_back(path);
    auto child = start_background("sleep", {"300"});
    EXPECT_TRUE(child.ok());
    return VoiceRecorder{path, time.now, std::move(child.value())};
  };
  write_command("voice");
  frame();
  ASSERT_TRUE(state.recording && state.recording->process);
  const pid_t recorder = state.recording->process->pid();
  EXPECT_EQ(state.screen, Screen::VoiceDictation);

  time.advance(10s - time.sleeps.back());  // exactly ten seconds after the start
  frame();
  EXPECT_FALSE(state.transcribing);
  EXPECT_EQ(recordings_stopped, 0);

  time.advance(1ms);
  frame();
  EXPECT_TRUE(state.transcribing);
  EXPECT_EQ(recordings_stopped, 1);
  EXPECT_FALSE(alive(recorder));
  ASSERT_TRUE(wait_until([&] { return jobs.transcriptions().size() == 1; }));
  EXPECT_EQ(jobs.transcriptions()[0], state.voice_wav_path);

  // Later frames do not send it again; the result turns into a prompt.
  time.advance(5s);
  frame();
  jobs.open_gate();
  ASSERT_TRUE(wait_until([&] {
    frame();
    return !state.transcribing;
  }));
  EXPECT_EQ(jobs.transcriptions().size(), 1u);
  EXPECT_EQ(state.messages.front(), (ChatMessage{"user", "dictated words"}));
  EXPECT_EQ(state.screen, Screen::Chat);
  EXPECT_TRUE(state.thinking);
}

TEST_F(LoopTest, DictationWithoutRecorderIsLeftToTheButtons) {
  write_command("voice");  // the fixture's recorder starts no program
  frame();
  time.advance(60s);
  frame();
  EXPECT_FALSE(state.transcribing);
  EXPECT_EQ(state.screen, Screen::VoiceDictation);
}

TEST_F(LoopTest, FrameSleepsOnlyForWhatIsLeftOfSixteenMilliseconds) {
  auto frame_taking = [this](std::chrono::milliseconds cost) {
    hooks.draw = [this, cost](const AppState&) { time.advance(cost); };
    state.presented = {};  // nothing on the screen yet: this frame draws
    time.sleeps.clear();
    frame();
    return time.sleeps;
  };
  EXPECT_EQ(frame_taking(5ms), (std::vector<std::chrono::nanoseconds>{11ms}));
  EXPECT_TRUE(frame_taking(16ms).empty());
  EXPECT_TRUE(frame_taking(20ms).empty());
}

TEST_F(LoopTest, MenuEndsTheRunOnlyAfterTwoAndAHalfSeconds) {
  on_button = [](AppState& s, ButtonCode) { exit_on_menu(s); };
  testing::internal::CaptureStdout();
  time.advance(2s);
  press(ButtonCode::Menu);
  frame();
  EXPECT_TRUE(state.running);
  time.advance(500ms - time.sleeps.back());  // exactly 2.5 s is still inside the guard
  press(ButtonCode::Menu);
  frame();
  EXPECT_TRUE(state.running);

  time.advance(500ms);
  state.speech->speaking_flag = true;
  press(ButtonCode::Menu);
  run_loop(state, hooks);  // returns after the frame that applied MENU
  finish_run(state);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[Native] MENU pressed. Exiting cleanly to MainUI.\nZANLI-AI closed cleanly.\n");
  EXPECT_FALSE(state.speaking());
}

TEST_F(LoopTest, MenuOnUpdateScreenExitsSilently) {
  state.screen = Screen::Update;
  time.advance(3s);
  testing::internal::CaptureStdout();
  exit_from_update_screen(state);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(state.running);
}

TEST_F(LoopTest, RestartExitWritesTheMarker) {
  testing::internal::CaptureStdout();
  restart_after_install(state);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[Native] OTA Installed! Exiting to trigger restart...\n");
  EXPECT_EQ(read_file(env.tmp().file("zanli-ai-restart")), "1");
  EXPECT_FALSE(state.running);
}

TEST_F(LoopTest, FinishStopsARunningRecording) {
  state.recording = VoiceRecorder{state.voice_wav_path, time.now, std::nullopt};
  testing::internal::CaptureStdout();
  finish_run(state);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(recordings_stopped, 1);
}

}  // namespace
}  // namespace zanli::test
