// Frames that would not change the screen are neither drawn nor presented: the screen must still
// always show what a loop that draws every frame would show, clock-driven pictures move every
// frame, and a still screen is presented about once a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <random>

#include "files/files.h"
#include "framebuffer/framebuffer.h"
#include "graphics/text.h"
#include "loop_fixture.h"
#include "screens/apply_button.h"
#include "screens/draw_frame.h"
#include "support/random_seed.h"

namespace zanli::test {
namespace {

using namespace std::chrono_literals;

// Frames paced by the fake clock: each frame's sleep moves it on by the rest of 16 ms.
class FrameSkipTest : public LoopTest {
 protected:
  // The fake time of every present of n frames.
  std::vector<Instant> presents_over(int n) {
    std::vector<Instant> at;
    hooks.present = [&] { at.push_back(time.now); };
    for (int i = 0; i < n; ++i) frame();
    return at;
  }
};

TEST_F(FrameSkipTest, StillScreenIsPresentedAboutOnceASecond) {
  const std::vector<Instant> at = presents_over(625);  // 10 s at 16 ms a frame
  // The first frame, then one a second: not 625.
  EXPECT_GE(at.size(), 10u);
  EXPECT_LE(at.size(), 12u);
  for (std::size_t i = 1; i < at.size(); ++i) EXPECT_LE(at[i] - at[i - 1], 1s) << i;
  // Every present was drawn first.
  EXPECT_EQ(std::count(log.begin(), log.end(), "draw"), static_cast<long>(at.size()));
}

TEST_F(FrameSkipTest, ClockDrivenPicturesAreDrawnEveryFrame) {
  struct Case {
    const char* name;
    Screen screen;
    bool speaking;
    bool every_frame;
  };
  const Case cases[] = {
      {"dictation", Screen::VoiceDictation, false, true},
      {"speaking bars on the chat", Screen::Chat, true, true},
      {"speaking under the keyboard panel", Screen::Keyboard, true, false},
      {"still chat", Screen::Chat, false, false},
  };
  for (const Case& c : cases) {
    state.presented = {};
    state.screen = c.screen;
    state.speech->speaking_flag = c.speaking;
    const std::size_t presents = presents_over(60).size();
    if (c.every_frame) {
      EXPECT_EQ(presents, 60u) << c.name;
    } else {
      EXPECT_LE(presents, 2u) << c.name;
    }
  }
}

TEST_F(FrameSkipTest, EachKindOfChangeIsPresentedInItsOwnFrame) {
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"button", [&] { press(ButtonCode::Down); }},
      {"command", [&] { write_command("prompts"); }},
      {"chat result", [&] { state.channels.chat.sender().send(ChatResult::answer("hi")); }},
      {"update result",
       [&] { state.channels.update_check.sender().send(UpdateCheckFailed{"offline"}); }},
      {"settings file",
       [&] {
         AiSettings light = state.settings;
         light.theme = state.settings.theme == "light" ? "dark" : "light";
         ASSERT_TRUE(save_settings(state.settings_path, light, SettingsFlavor::App));
       }},
      {"speech starting on another thread", [&] { state.speech->speaking_flag = true; }},
      {"speech ending", [&] { state.speech->speaking_flag = false; }},
  };
  state.screen = Screen::Keyboard;  // no clock-driven picture, whatever speech does
  frame();
  for (const auto& [name, change] : changes) {
    frame();  // nothing new: skipped
    log.clear();
    change();
    frame();
    // Any buttons first, then the frame's draw and present.
    const bool presented =
        log.size() >= 2 && log[log.size() - 2] == "draw" && log.back() == "present";
    EXPECT_TRUE(presented) << name;
    state.screen = Screen::Keyboard;
    frame();
  }
}

// The loop on the real screens and renderer, against what a loop that draws and presents every
// frame shows: that loop's screen after a frame is the whole frame drawn from the state the
// frame left. Random buttons, commands, settings rewrites, job results, speech starting and
// stopping and time steps; job bodies never answer, so results arrive only where the test sends
// them and a seed replays exactly.
class FrameEquivalenceTest : public LoopTest {
 protected:
  FrameEquivalenceTest()
      : surface(make_offscreen_framebuffer(1024, 768)),
        reference_surface(make_offscreen_framebuffer(1024, 768)),
        graphics(create_graphics(surface).value()),
        reference_graphics(create_graphics(reference_surface).value()),
        renderer(graphics),
        reference(reference_graphics) {
    state.width = 1024;
    state.height = 768;
    const std::shared_future<void> gate = gate_.get_future().share();
    state.jobs.check_for_update = [gate]() -> UpdateCheckResult {
      gate.wait();
      return UpdateUpToDate{};
    };
    state.jobs.install_update = [gate](const OtaManifest&) {
      gate.wait();
      return InstallResult::installed();
    };
    state.jobs.speak = [](const std::string&, const std::string&,
                          const std::shared_ptr<SpeechControl>&, const SpeechTicket&) {};
    state.clock.sleep = [](std::chrono::nanoseconds) {};  // the test moves the clock
    hooks.apply_button = apply_button;
    hooks.draw = [this](const AppState& s) { renderer.draw(s); };
    hooks.draw_clock_only = [this](const AppState& s) { renderer.draw_clock_only(s); };
    // The screen is device memory fed by present(): whole frames, or only the damaged regions.
    device.assign(surface.pixels.size() * 4, 0);
    surface.map = device.data();
    surface.map_len = device.size();
    hooks.present = [this] {
      present(surface);
      ++presents;
      if (surface.last_copy_bytes < device.size()) ++partial_presents;
    };
  }
  bool device_shows(const std::vector<Color>& pixels) const {
    return std::memcmp(device.data(), pixels.data(), device.size()) == 0;
  }
  ~FrameEquivalenceTest() override { gate_.set_value(); }

  void random_event(std::mt19937& random) {
    const auto pick = [&random](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    static const char* const COMMANDS[] = {"chat",         "voice",     "clear",     "prompts",
                                           "keyboard",     "companion", "mock_chat", "ask:hi",
                                           "  keyboard\n", "Chat",      "ask:"};
    static const char* const THEMES[] = {"dark", "light"};
    static const char* const PROVIDERS[] = {"gemini", "openai", "OpenAI"};
    static const char* const KEYS[] = {"", "AIzaSyOne", "sk-two"};
    static const char* const MODELS[] = {"gemini-3.8-flash", "gpt-4o-mini"};
    switch (pick(12)) {
      case 0:
      case 1:
      case 2:
        for (std::size_t i = 0, n = 1 + pick(3); i < n; ++i) {
          press(static_cast<ButtonCode>(pick(21)));
        }
        break;
      case 3:
        write_command(COMMANDS[pick(std::size(COMMANDS))]);
        break;
      case 4: {
        AiSettings s = state.settings;
        s.theme = THEMES[pick(2)];
        s.provider = PROVIDERS[pick(3)];
        s.api_key = KEYS[pick(3)];
        s.model = MODELS[pick(2)];
        s.voice_output = pick(2) == 0;
        ASSERT_TRUE(save_settings(state.settings_path, s, SettingsFlavor::App));
        break;
      }
      case 5:
        state.channels.chat.sender().send(pick(2) ? ChatResult::answer("an answer\n\nwith lines")
                                                  : ChatResult::failure("Invalid API key"));
        break;
      case 6:
        state.channels.transcription.sender().send(
            pick(2) ? TranscriptionResult::recognised("spoken")
                    : TranscriptionResult::failure("No audio recorded"));
        break;
      case 7: {
        const OtaManifest newer{"1.3.0", "Spring",     "- faster", "http://127.0.0.1:1/a",
                                2.5f,    std::nullopt, {}};
        const UpdateCheckResult results[] = {UpdateUpToDate{}, UpdateAvailable{newer},
                                             UpdateCheckFailed{"offline"}};
        state.channels.update_check.sender().send(results[pick(3)]);
        break;
      }
      case 8:
        state.channels.install.sender().send(pick(2) ? InstallResult::installed()
                                                     : InstallResult::failure("disk full"));
        break;
      case 9:  // a speech job starting or ending on its own thread
        state.speech->speaking_flag = !state.speaking();
        break;
      default:
        break;  // a quiet frame
    }
  }

  void random_time_step(std::mt19937& random) {
    const int roll = std::uniform_int_distribution<int>(0, 99)(random);
    if (roll < 80) {
      time.advance(16ms);
    } else if (roll < 90) {
      time.advance(std::chrono::milliseconds(roll - 80));
    } else if (roll < 98) {
      time.advance(900ms + std::chrono::milliseconds(100 * (roll - 90)));  // linked return
    } else {
      time.advance(46s);  // speech and dictation limits
    }
  }

  Framebuffer surface, reference_surface;
  Graphics graphics, reference_graphics;
  ScreenRenderer renderer, reference;
  std::vector<std::uint8_t> device;
  int presents = 0;
  int partial_presents = 0;

 private:
  std::promise<void> gate_;
};

TEST_F(FrameEquivalenceTest, ScreenAlwaysEqualsThatOfALoopDrawingEveryFrame) {
  const unsigned seed = test::test_seed();
  std::mt19937 random(seed);
  constexpr int FRAMES = 1500;
  std::string mismatch;
  testing::internal::CaptureStdout();  // key and MENU notices
  for (int i = 0; i < FRAMES && mismatch.empty(); ++i) {
    const int burst = std::uniform_int_distribution<int>(0, 3)(random) == 0 ? 2 : 1;
    for (int e = 0; e < burst; ++e) random_event(random);
    frame();
    reference.draw(state);
    if (!device_shows(reference_surface.pixels)) {
      mismatch = "frame " + std::to_string(i) + " on screen " +
                 std::to_string(static_cast<int>(state.screen));
    }
    random_time_step(random);
  }
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(mismatch, "") << "seed " << seed;
  // Frames were skipped, and the test saw many presented ones too, some of them copying only
  // the moving picture.
  EXPECT_LT(presents, FRAMES * 9 / 10) << "seed " << seed;
  EXPECT_GT(presents, FRAMES / 10) << "seed " << seed;
  EXPECT_GT(partial_presents, 0) << "seed " << seed;
}

// The moving pictures on their own, many frames in a row: each frame drawn only where the clock
// moves it leaves the same pixels as a whole frame, in both themes.
TEST_F(FrameEquivalenceTest, ClockOnlyFramesEqualWholeFrames) {
  struct Case {
    const char* name;
    Screen screen;
    bool speaking;
    bool transcribing;
  };
  const Case cases[] = {{"dictation", Screen::VoiceDictation, false, false},
                        {"transcribing", Screen::VoiceDictation, false, true},
                        {"speaking over the starters", Screen::Chat, true, false}};
  std::mt19937 random(7);
  for (const char* theme : {"dark", "light"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + theme);
      state.settings.theme = theme;
      state.screen = c.screen;
      state.transcribing = c.transcribing;
      state.speech->speaking_flag = c.speaking;
      state.presented = {};
      frame();  // whole
      partial_presents = 0;
      for (int i = 0; i < 120; ++i) {
        time.advance(std::chrono::milliseconds(1 + random() % 40));
        frame();
        reference.draw(state);
        ASSERT_TRUE(device_shows(reference_surface.pixels)) << "frame " << i;
      }
      EXPECT_GT(partial_presents, 100);
    }
  }
}

}  // namespace
}  // namespace zanli::test
