// The console the real app starts as in simulator mode, named by ZANLI_CONSOLE.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "files/files.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace zanli::test {
namespace {

using namespace std::chrono_literals;

// Width and height from a PNG's header chunk.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& png) {
  auto word = [&png](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = (value << 8) | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  return png.size() < 24 ? std::pair<std::uint32_t, std::uint32_t>{0, 0}
                         : std::pair{word(16), word(20)};
}

TEST(ConsoleChoice, ZanliConsoleStartsTheAppAsThatConsole) {
  struct Case {
    const char* console;
    std::pair<std::uint32_t, std::uint32_t> size;
  };
  for (const Case& c :
       {Case{"h700", {640, 480}}, Case{"brick", {1024, 768}}, Case{"nonsense", {1280, 720}}}) {
    SCOPED_TRACE(c.console);
    TempDir tmp, app, sysroot, work;
    const std::string frame_png = tmp.file("frame.png");
    std::map<std::string, std::string> env = {
        {"TRIMUI_SIMULATOR", "1"},     {"ZANLI_CONSOLE", c.console},
        {"ZANLI_SIM_PNG", frame_png},  {"ZANLI_TMP_DIR", tmp.path()},
        {"ZANLI_APP_DIR", app.path()}, {"ZANLI_SYSROOT", sysroot.path()},
        {"TRIMUI_DEVICE", ""}};
    // Nothing the app starts may leave this machine: every service points at a closed port.
    for (const char* name : {"ZANLI_GEMINI_API_ROOT", "ZANLI_OPENAI_BASE_URL", "ZANLI_TTS_ENDPOINT",
                             "ZANLI_UPDATE_SERVER", "ZANLI_LOCAL_MANIFEST_URL"}) {
      env[name] = "http://127.0.0.1:1";
    }
    RunningProgram program(ZANLI_NATIVE_BIN, {}, env, work.path());
    ASSERT_TRUE(wait_until([&] { return file_exists(frame_png); }, 30s)) << program.output();
    EXPECT_EQ(png_size(read_file(frame_png).value_or("")), c.size);
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(30s), 0);
    const bool named = std::string(c.console) != "nonsense";
    EXPECT_EQ(program.output().find("names no console") == std::string::npos, named)
        << program.output();
  }
}

}  // namespace
}  // namespace zanli::test
