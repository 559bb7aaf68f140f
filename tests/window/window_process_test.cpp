// zanli-ai-native in a desktop window under Xvfb, driven with xdotool: every step is checked on
// a screenshot of the window against the frame the app draws for that state.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <thread>

#include "files/files.h"
#include "framebuffer/framebuffer.h"
#include "graphics/text.h"
#include "net/local_ip.h"
#include "process/run_tool.h"
#include "screens/draw_frame.h"
#include "screens/gallery_scenes.h"
#include "settings/ai_settings.h"
#include "state/app_state.h"
#include "support/process.h"
#include "support/required_suites.h"
#include "support/temp_dir.h"
#include "window/close_request.h"
#include "window/virtual_display.h"

namespace zanli::test {
namespace {

using namespace std::chrono_literals;

constexpr int W = 1280;
constexpr int H = 720;

// The pixels of a frame as the screenshot has them: red, green, blue bytes, row by row.
std::string rgb_bytes(const std::vector<Color>& pixels) {
  std::string out;
  out.reserve(pixels.size() * 3);
  for (const Color c : pixels) {
    out.push_back(static_cast<char>((c >> 16) & 0xFF));
    out.push_back(static_cast<char>((c >> 8) & 0xFF));
    out.push_back(static_cast<char>(c & 0xFF));
  }
  return out;
}

// What the app shows for a state: its start-up state with the test's settings, changed by
// the steps so far.
class ExpectedFrames {
 public:
  explicit ExpectedFrames(const AiSettings& settings) {
    prepare_gallery_state(state_, W, H, true);
    state_.settings = settings;
    state_.local_ip = discover_local_ip();
  }
  AppState& state() { return state_; }
  std::string rgb() {
    Framebuffer fb = make_offscreen_framebuffer(W, H);
    Result<Graphics> graphics = create_graphics(fb);
    EXPECT_TRUE(graphics.ok());
    ScreenRenderer renderer(*graphics);
    renderer.draw(state_);
    return rgb_bytes(fb.pixels);
  }

 private:
  AppState state_;
};

class WindowedApp : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!file_exists(XVFB_PATH)) {
      ZANLI_SKIP_UNLESS_REQUIRED("Xvfb (Debian xvfb) is not installed");
    }
    display_ = std::make_unique<VirtualDisplay>();
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
  }

  std::string screenshot(int width, int height) const {
    const std::string path = shots_.file("shot.rgb");
    const ToolOutput out =
        display_->run("import", {"-window", window_, "-depth", "8", "rgb:" + path});
    const std::optional<std::string> bytes = read_file(path);
    if (!out.success() || !bytes || bytes->size() != std::size_t{3} * width * height) return "";
    return *bytes;
  }

  // Waits until the window shows exactly the expected pixels (the app draws a frame every 16
  // ms; a key takes a frame or two to show).
  ::testing::AssertionResult shows(const std::string& expected, const char* step) const {
    std::string last;
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < end) {
      last = screenshot(W, H);
      if (last == expected) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(100ms);
    }
    return ::testing::AssertionFailure() << step << ": the window never showed the expected frame"
                                         << (last.empty() ? " (no screenshot)" : "");
  }

  void keys(std::vector<std::string> names) const {
    names.insert(names.begin(), {"key", "--delay", "40"});
    EXPECT_TRUE(display_->run("xdotool", names).success());
  }

  std::unique_ptr<VirtualDisplay> display_;
  TempDir tmp_, app_, sysroot_, work_, shots_;
  std::string window_;
};

TEST_F(WindowedApp, KeysDriveTheScreensAndClosingEndsTheApp) {
  AiSettings settings = default_settings();
  settings.api_key = "AIzaSyWindowTestKey";
  ASSERT_TRUE(save_settings(app_.file("settings.json"), settings, SettingsFlavor::App));
  settings = load_settings(app_.file("settings.json"));
  ExpectedFrames expected(settings);

  std::map<std::string, std::string> env = {
      {"DISPLAY", display_->name()},
      {"WAYLAND_DISPLAY", ""},
      {"SDL_VIDEODRIVER", "x11"},
      {"ZANLI_WINDOW", "1"},
      {"ZANLI_SIM_PNG", tmp_.file("frame.png")},
      {"TRIMUI_SIMULATOR", "1"},
      {"ZANLI_TMP_DIR", tmp_.path()},
      {"ZANLI_APP_DIR", app_.path()},
      {"ZANLI_SYSROOT", sysroot_.path()},
      // Xvfb has no GPU: SDL's own software renderer straight to the X server, rather than
      // OpenGL on Mesa's software driver, which the leak checker blames for what it keeps.
      {"SDL_RENDER_DRIVER", "software"},
      {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
      // libdbus, which SDL loads for input methods, keeps a table until exit by design.
      {"LSAN_OPTIONS", "suppressions=" + shots_.write("lsan.supp", "leak:libdbus-1.so\n")}};
  // Nothing the app starts may leave this machine.
  for (const char* name : {"ZANLI_GEMINI_API_ROOT", "ZANLI_OPENAI_BASE_URL", "ZANLI_TTS_ENDPOINT",
                           "ZANLI_UPDATE_SERVER", "ZANLI_LOCAL_MANIFEST_URL"}) {
    env[name] = "http://127.0.0.1:1";
  }
  RunningProgram app(ZANLI_NATIVE_BIN, {}, env, work_.path());
  ASSERT_TRUE(app.wait_for_output("[Window] Showing frames in a 1280x720 window.\n", 30s))
      << app.output() << app.error_output();

  const ToolOutput found =
      display_->run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^zanli-ai$"});
  window_ = found.stdout_text().substr(0, found.stdout_text().find('\n'));
  ASSERT_FALSE(window_.empty()) << "no window titled zanli-ai";
  ASSERT_TRUE(display_->run("xdotool", {"windowfocus", "--sync", window_}).success());

  EXPECT_TRUE(shows(expected.rgb(), "start"));

  keys({"x"});
  expected.state().screen = Screen::Keyboard;
  EXPECT_TRUE(shows(expected.rgb(), "x opens the keyboard"));

  keys({"Down", "Right", "Right", "Return"});
  expected.state().keyboard = {1, 2, "e"};
  EXPECT_TRUE(shows(expected.rgb(), "arrows and Return type a letter"));

  keys({"Escape"});
  expected.state().screen = Screen::Chat;
  const std::string chat = expected.rgb();
  EXPECT_TRUE(shows(chat, "Escape returns to the chat"));

  keys({"Tab"});
  expected.state().screen = Screen::QrLogin;
  EXPECT_TRUE(shows(expected.rgb(), "Tab opens the pairing code"));
  keys({"Escape"});
  EXPECT_TRUE(shows(chat, "Escape leaves the pairing code"));

  // A taller window: the frame keeps its size and gets black bars above and below it.
  ASSERT_TRUE(display_->run("xdotool", {"windowsize", "--sync", window_, "1280", "960"}).success());
  const std::string bar(std::size_t{3} * W * 120, '\0');
  std::string tall;
  const auto end = std::chrono::steady_clock::now() + 15s;
  while (tall != bar + chat + bar && std::chrono::steady_clock::now() < end) {
    tall = screenshot(W, 960);
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(tall == bar + chat + bar) << "letterboxed frame";

  ASSERT_TRUE(request_window_close(display_->name(), std::stoul(window_)));
  EXPECT_EQ(app.wait(30s), 0) << app.output() << app.error_output();
  EXPECT_NE(app.output().find("ZANLI-AI closed cleanly.\n"), std::string::npos) << app.output();
  // The preview file is written alongside the window.
  EXPECT_TRUE(file_exists(tmp_.file("frame.png")));
}

TEST(WindowWithoutDisplay, AppSaysSoAndRunsOn) {
  TempDir tmp, app_dir, sysroot, work;
  const std::string frame_png = tmp.file("frame.png");
  RunningProgram app(ZANLI_NATIVE_BIN, {},
                     {{"DISPLAY", ""},
                      {"WAYLAND_DISPLAY", ""},
                      {"ZANLI_WINDOW", "1"},
                      {"TRIMUI_SIMULATOR", "1"},
                      {"ZANLI_SIM_PNG", frame_png},
                      {"ZANLI_TMP_DIR", tmp.path()},
                      {"ZANLI_APP_DIR", app_dir.path()},
                      {"ZANLI_SYSROOT", sysroot.path()},
                      {"ZANLI_UPDATE_SERVER", "http://127.0.0.1:1"},
                      {"ZANLI_LOCAL_MANIFEST_URL", "http://127.0.0.1:1"}},
                     work.path());
  ASSERT_TRUE(app.wait_for_output("Running without a window.\n", 30s)) << app.output();
  const std::string out = app.output();
  const std::size_t line = out.find("[Window] No display available (");
  EXPECT_NE(line, std::string::npos) << out;
  EXPECT_EQ(out.find("[Window]", line + 1), std::string::npos) << "one line only: " << out;
  // The app runs on as without the window: frames still reach the preview file.
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!file_exists(frame_png) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(file_exists(frame_png));
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(30s), 0) << app.output() << app.error_output();
}

}  // namespace
}  // namespace zanli::test
