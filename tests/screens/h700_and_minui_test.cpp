// Every screen driven with the H700 consoles' own key codes, and the manners the app keeps under
// MinUI and NextUI (PLATFORM set): volume keys left to the firmware, MENU on release, POWER,
// Wi-Fi off.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conversation/conversation_state.h"
#include "conversation/network_check.h"
#include "device/consoles.h"
#include "device/firmware_manners.h"
#include "files/files.h"
#include "graphics/text.h"
#include "input/input_event.h"
#include "jobs/job_bodies.h"
#include "screens/apply_button.h"
#include "screens/draw_frame.h"
#include "screens/gallery_scenes.h"
#include "state/app_state.h"
#include "state/frame_key.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace zanli {
namespace {

using namespace std::chrono_literals;

// The H700 consoles' codes (the muOS device files' table).
constexpr std::uint16_t A = 304, B = 305, X = 307, Y = 306, L1 = 308, R1 = 309, L2 = 314, R2 = 315,
                        SELECT = 310, START = 311, MENU = 354, MENU_LONG = 312, POWER = 116,
                        VOLUME_UP = 115, VOLUME_DOWN = 114;
constexpr std::uint16_t EV_KEY = 1, EV_ABS = 3, ABS_HAT0X = 16, ABS_HAT0Y = 17;

// Chooses a console and a firmware for one test and puts the defaults back after it.
struct ChosenConsole {
  ChosenConsole(const DeviceDescription& device, const FirmwareManners& manners) {
    choose_device(device);
    choose_manners(manners);
  }
  ~ChosenConsole() {
    choose_device(smart_pro_description());
    choose_manners(FirmwareManners{});
  }
  ChosenConsole(const ChosenConsole&) = delete;
  ChosenConsole& operator=(const ChosenConsole&) = delete;
};

// A stand-in program at a path below a folder, its parent folders made.
std::string script_at(const test::TempDir& dir, const std::string& name, const std::string& body) {
  const std::string path = dir.write(name, "");
  test::write_script(path, body);
  return path;
}

FirmwareManners minui(const std::string& system_path = "") {
  return manners_from("tg5040", system_path.c_str());
}

// An app state with stand-in jobs, fed key events through the decoder the input reader uses.
struct Console {
  test::IsolatedEnvironment env;
  AppState state;
  ButtonDecoder decoder;
  Instant now = Instant{} + 1h;
  int recordings = 0;
  std::shared_ptr<std::atomic<int>> chats = std::make_shared<std::atomic<int>>(0);
  std::vector<std::string> suspends;
  WifiStatus wifi = WifiStatus::On;
  int wifi_checks = 0;

  Console() : decoder(chosen_manners().menu_on_release) {
    state.clock.now = [this] { return now; };
    state.app_started_at = now - 10s;
    state.settings = default_settings();
    state.settings.api_key = "AIzaSyTest";
    state.settings_path = env.app().file("settings.json");
    state.voice_wav_path = env.tmp().file("voice.wav");
    state.audio.start_recording = [this](const std::string& path) {
      ++recordings;
      return VoiceRecorder{path, now, std::nullopt};
    };
    state.audio.stop_recording = [](VoiceRecorder&) {};
    state.audio.apply_speaker_volume = [] {};
    state.audio.change_volume = change_volume_for_test;
    auto seen = chats;
    state.jobs.chat = [seen](const ChatJobInput&) {
      ++*seen;
      return ChatResult::answer("ok");
    };
    state.jobs.transcribe = [](const AiSettings&, const std::string&) {
      return TranscriptionResult::recognised("hello");
    };
    state.jobs.check_for_update = [] { return UpdateCheckResult{UpdateUpToDate{}}; };
    state.jobs.install_update = [](const OtaManifest&) { return InstallResult::installed(); };
    state.system.suspend = [this](const std::string& program) { suspends.push_back(program); };
    state.system.wifi_status = [this] {
      ++wifi_checks;
      return wifi;
    };
  }

  // The app's own volume action, as the console runs it.
  static void change_volume_for_test(int step) { default_audio_actions().change_volume(step); }

  void event(std::uint16_t type, std::uint16_t code, std::int32_t value) {
    if (const auto button = decoder.handle({type, code, value})) apply_button(state, *button);
  }
  void down(std::uint16_t key) { event(EV_KEY, key, 1); }
  void up(std::uint16_t key) { event(EV_KEY, key, 0); }
  void press(std::uint16_t key) {
    down(key);
    up(key);
  }
  // The D-pad is a hat on these consoles.
  void dpad(std::uint16_t axis, std::int32_t direction) {
    event(EV_ABS, axis, direction);
    event(EV_ABS, axis, 0);
  }
};

// Walks through every screen with the H700 codes; under MinUI the same keys do the same, since
// only MENU changes (it acts on release, and a press and release is what press() sends).
TEST(H700Screens, EveryScreenAnswersTheConsolesCodes) {
  for (const bool under_minui : {false, true}) {
    SCOPED_TRACE(under_minui ? "MinUI" : "muOS");
    ChosenConsole chosen(h700_description(), under_minui ? minui() : FirmwareManners{});
    Console c;
    AppState& s = c.state;

    c.press(X);
    ASSERT_EQ(s.screen, Screen::Keyboard);
    c.dpad(ABS_HAT0Y, 1);
    c.dpad(ABS_HAT0X, 1);
    EXPECT_EQ(s.keyboard.key_row, 1U);
    EXPECT_EQ(s.keyboard.key_col, 1U);
    c.press(A);
    EXPECT_EQ(s.keyboard.input_text.size(), 1U);
    c.press(B);
    EXPECT_EQ(s.screen, Screen::Chat);

    c.press(SELECT);
    EXPECT_EQ(s.screen, Screen::QrLogin);
    c.press(A);
    EXPECT_EQ(s.screen, Screen::Chat);

    c.press(Y);
    EXPECT_EQ(s.screen, Screen::VoiceDictation);
    c.press(B);
    EXPECT_EQ(s.screen, Screen::Chat);
    EXPECT_EQ(c.recordings, 1);
    c.press(L2);
    EXPECT_EQ(s.screen, Screen::Chats);
    c.press(B);
    EXPECT_EQ(s.screen, Screen::Chat);

    const std::string provider = s.settings.provider;
    c.press(L1);
    EXPECT_NE(s.settings.provider, provider);
    c.press(R1);
    EXPECT_EQ(s.settings.provider, provider);
    const bool voice = s.settings.voice_output;
    c.press(R2);
    EXPECT_NE(s.settings.voice_output, voice);

    c.press(START);
    EXPECT_EQ(s.screen, Screen::Update);
    c.press(B);
    EXPECT_EQ(s.screen, Screen::Chat);

    // Entered by the --prompts option.
    s.screen = Screen::Presets;
    c.dpad(ABS_HAT0Y, 1);
    EXPECT_EQ(s.preset_index, 1U);
    c.dpad(ABS_HAT0Y, -1);
    c.press(MENU);
    EXPECT_EQ(s.screen, Screen::Chat);

    s.screen = Screen::Settings;
    c.press(B);
    EXPECT_EQ(s.screen, Screen::Chat);

    // Chat: the short MENU ends the app; so does the long one.
    EXPECT_TRUE(s.running);
    c.press(MENU);
    EXPECT_FALSE(s.running);
    s.running = true;
    c.press(MENU_LONG);
    EXPECT_FALSE(s.running);
  }
}

TEST(MinUIManners, MenuActsOnReleaseAndNotAfterAVolumeChord) {
  ChosenConsole chosen(h700_description(), minui());
  Console c;
  AppState& s = c.state;

  c.down(MENU);
  c.event(EV_KEY, MENU, 2);  // the kernel's autorepeat while held
  EXPECT_TRUE(s.running) << "MENU must wait for its release";
  // MENU + volume is the firmware's brightness: the app does not end when MENU is let go.
  c.press(VOLUME_UP);
  c.up(MENU);
  EXPECT_TRUE(s.running);
  c.down(MENU);
  c.press(VOLUME_DOWN);
  c.press(VOLUME_DOWN);
  c.up(MENU);
  EXPECT_TRUE(s.running);
  // The chord is forgotten with the release: a plain MENU ends the app.
  c.down(MENU);
  c.up(MENU);
  EXPECT_FALSE(s.running);

  // A release without its press (MENU was held when the app started) does nothing.
  s.running = true;
  c.up(MENU);
  EXPECT_TRUE(s.running);

  // On the stock firmware MENU acts on its press, as it always did.
  choose_manners(FirmwareManners{});
  ButtonDecoder stock;
  EXPECT_EQ(stock.handle({EV_KEY, MENU, 1}), ButtonCode::Menu);
  EXPECT_EQ(stock.handle({EV_KEY, MENU, 0}), std::nullopt);
}

// The firmware's files and tools as stand-ins that note every use.
struct TrimuiFirmware {
  std::string system_json, tool_log;

  explicit TrimuiFirmware(const test::IsolatedEnvironment& env) {
    system_json = env.sysroot().write("mnt/UDISK/system.json", "{\n  \"vol\": 10\n}");
    tool_log = env.tmp().file("tools.log");
    script_at(env.sysroot(), "usr/trimui/bin/systemval",
              "echo systemval >> " + tool_log + "\necho 10");
    script_at(env.sysroot(), "usr/trimui/osd/show_volume_msg.sh",
              "echo indicator $1 >> " + tool_log);
  }
};

TEST(MinUIManners, VolumeKeysAreTheFirmwaresAndNoVolumeToolRuns) {
  {
    ChosenConsole chosen(brick_description(), minui());
    Console c;
    TrimuiFirmware firmware(c.env);
    for (const std::uint16_t key : {VOLUME_UP, VOLUME_UP, VOLUME_DOWN}) c.press(key);
    default_audio_actions().apply_speaker_volume();
    EXPECT_EQ(read_file(firmware.system_json), "{\n  \"vol\": 10\n}");
    EXPECT_FALSE(file_exists(firmware.tool_log));
  }
  {
    // H700 consoles keep their volume in the firmware under any firmware.
    ChosenConsole chosen(h700_description(), FirmwareManners{});
    Console c;
    TrimuiFirmware firmware(c.env);
    c.press(VOLUME_UP);
    EXPECT_EQ(read_file(firmware.system_json), "{\n  \"vol\": 10\n}");
    EXPECT_FALSE(file_exists(firmware.tool_log));
  }
  {
    // The same keys on the stock firmware change its volume, so the stand-ins above are live.
    ChosenConsole chosen(brick_description(), FirmwareManners{});
    Console c;
    TrimuiFirmware firmware(c.env);
    c.press(VOLUME_UP);
    EXPECT_EQ(read_file(firmware.system_json), "{\n  \"vol\": 11\n}");
    EXPECT_EQ(read_file(firmware.tool_log), "indicator 11\n");
  }
}

TEST(MinUIManners, PowerSleepsThroughTheFirmwareAndTheNetworkIsCheckedOnWaking) {
  test::TempDir system;
  script_at(system, "bin/suspend", "exit 0");
  ChosenConsole chosen(h700_description(), minui(system.path()));
  Console c;
  const int checks_before = c.wifi_checks;
  c.state.local_ip = "stale";
  c.press(POWER);
  EXPECT_EQ(c.suspends, std::vector<std::string>{system.file("bin/suspend")});
  EXPECT_FALSE(c.state.screen_blanked);
  EXPECT_EQ(c.wifi_checks, checks_before + 1);
  EXPECT_NE(c.state.local_ip, "stale");
  EXPECT_TRUE(c.state.running);
}

TEST(MinUIManners, WithoutASleepProgramPowerBlanksTheScreenUntilTheNextKey) {
  test::TempDir system;  // MinUI: no bin/suspend
  ChosenConsole chosen(h700_description(), minui(system.path()));
  Console c;
  c.press(POWER);
  EXPECT_TRUE(c.state.screen_blanked);
  EXPECT_TRUE(c.suspends.empty());
  EXPECT_FALSE(frame_reads_clock(c.state));
  // The waking key does nothing else: X would open the keyboard.
  c.press(X);
  EXPECT_FALSE(c.state.screen_blanked);
  EXPECT_EQ(c.state.screen, Screen::Chat);
  c.press(X);
  EXPECT_EQ(c.state.screen, Screen::Keyboard);
}

TEST(MinUIManners, ABlankedScreenIsBlackEverywhere) {
  Framebuffer fb = make_offscreen_framebuffer(640, 480);
  Result<Graphics> graphics = create_graphics(fb);
  ASSERT_TRUE(graphics);
  ScreenRenderer renderer(*graphics);
  AppState state;
  prepare_gallery_state(state, 640, 480, true);
  auto all_black = [&fb] {
    return std::all_of(fb.pixels.begin(), fb.pixels.end(), [](Color c) { return c == 0xFF000000; });
  };
  renderer.draw(state);
  ASSERT_FALSE(all_black());
  state.screen_blanked = true;
  renderer.draw(state);
  EXPECT_TRUE(all_black());
}

TEST(MinUIManners, OnTheStockFirmwarePowerDoesNothing) {
  test::TempDir system;
  script_at(system, "bin/suspend", "exit 0");
  ChosenConsole chosen(brick_description(), FirmwareManners{});
  Console c;
  c.press(POWER);
  EXPECT_FALSE(c.state.screen_blanked);
  EXPECT_TRUE(c.suspends.empty());
}

TEST(MinUIManners, WifiOffIsSaidOnceAndThePromptIsKept) {
  ChosenConsole chosen(h700_description(), minui());
  Console c;
  AppState& s = c.state;
  c.wifi = WifiStatus::Blocked;
  check_network(s);
  ASSERT_EQ(s.messages.size(), 1U);
  EXPECT_EQ(s.messages.back().content, WIFI_OFF_NOTE);

  s.screen = Screen::Keyboard;
  send_prompt(s, "hello there");
  send_prompt(s, "hello there");
  check_network(s);
  EXPECT_EQ(s.messages.size(), 1U) << "one line, not one per attempt";
  EXPECT_EQ(s.keyboard.input_text, "hello there");
  EXPECT_EQ(s.screen, Screen::Chat);
  EXPECT_FALSE(s.thinking);

  // Wi-Fi back on: the prompt goes out.
  c.wifi = WifiStatus::On;
  send_prompt(s, "hello there");
  EXPECT_TRUE(s.thinking);
  EXPECT_EQ(s.messages.back().content, "hello there");
  EXPECT_FALSE(s.wifi_off);

  // Off again later: said again, once.
  c.wifi = WifiStatus::Off;
  check_network(s);
  check_network(s);
  EXPECT_EQ(s.messages.back().content, WIFI_OFF_NOTE);
  EXPECT_EQ(s.messages.size(), 3U);
}

TEST(MinUIManners, OnTheStockFirmwareWifiIsNotAsked) {
  ChosenConsole chosen(brick_description(), FirmwareManners{});
  Console c;
  c.wifi = WifiStatus::Off;
  check_network(c.state);
  send_prompt(c.state, "hello");
  EXPECT_EQ(c.wifi_checks, 0);
  EXPECT_TRUE(c.state.thinking);
  EXPECT_EQ(c.state.messages.size(), 1U);
}

}  // namespace
}  // namespace zanli
