// The static ARM programs, run under qemu-user: the runner serves its page and API, the app
// starts in simulator mode, takes a command file, writes a frame and reads input records of
// its own word size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "files/files.h"
#include "process/run_tool.h"
#include "support/input_record.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace zanli {
namespace {

using namespace std::chrono_literals;

struct Target {
  const char* name;
  const char* bin_dir;
  const char* emulator;
  const char* file_says;  // what `file` reports for the architecture
  int input_record_size;
};

const Target kTargets[] = {
    {"aarch64", ZANLI_AARCH64_BIN_DIR, "qemu-aarch64-static", "ARM aarch64", 24},
    {"armhf", ZANLI_ARMHF_BIN_DIR, "qemu-arm-static", "32-bit LSB executable, ARM", 16},
};

void PrintTo(const Target& target, std::ostream* out) {
  *out << target.name;
}

class ArmPrograms : public ::testing::TestWithParam<Target> {
 protected:
  void SetUp() override {
    native = std::string(GetParam().bin_dir) + "/zanli-ai-native";
    runner = std::string(GetParam().bin_dir) + "/zanli-ai-runner";
    if (!file_exists(native) || !file_exists(runner)) {
      // scripts/test builds the ARM presets first and insists on them.
      if (std::getenv("ZANLI_REQUIRE_ARM_BUILDS"))
        FAIL() << "missing ARM build in " << GetParam().bin_dir;
      GTEST_SKIP() << "ARM build not present (build the aarch64 and armhf presets)";
    }
  }
  std::string native, runner;
};

TEST_P(ArmPrograms, AreStaticExecutablesOfTheRightWidth) {
  for (const auto& program : {native, runner}) {
    auto described = run_tool("file", {"-b", program});
    ASSERT_TRUE(described);
    EXPECT_NE(described->stdout_bytes.find(GetParam().file_says), std::string::npos)
        << described->stdout_bytes;
    EXPECT_NE(described->stdout_bytes.find("statically linked"), std::string::npos)
        << described->stdout_bytes;
  }
}

TEST_P(ArmPrograms, RunnerServesThePageAndStatus) {
  test::TempDir folder;
  folder.write("www/index.html", "<title>zanli</title>");
  int port = 0;
  const auto daemon = test::start_listening_program(
      GetParam().emulator,
      [&](int p) {
        return std::vector<std::string>{runner, "--port", std::to_string(p), "--www-dir",
                                        folder.file("www")};
      },
      {{"ZANLI_TMP_DIR", folder.path()}, {"ZANLI_APP_DIR", folder.path()}}, "", port);
  ASSERT_TRUE(test::listening_ports(daemon->pid()).contains(port))
      << daemon->output() << daemon->error_output();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  std::string status_body;
  ASSERT_TRUE(test::wait_until(
      [&] {
        auto r = run_tool("curl", {"-s", "--max-time", "5", base + "/api/status"});
        status_body = r ? r->stdout_bytes : "";
        return status_body.find("\"version\":\"1.2.3\"") != std::string::npos;
      },
      60s))
      << status_body;
  auto page = run_tool("curl", {"-s", "--max-time", "10", base + "/"});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->stdout_bytes, "<title>zanli</title>");
}

TEST_P(ArmPrograms, AppTakesACommandAndWritesAFrame) {
  test::TempDir tmp, app, sysroot;
  const std::string frame = tmp.file("frame.png");
  test::RunningProgram program(GetParam().emulator, {native},
                               {{"TRIMUI_SIMULATOR", "1"},
                                {"ZANLI_TMP_DIR", tmp.path()},
                                {"ZANLI_APP_DIR", app.path()},
                                {"ZANLI_SYSROOT", sysroot.path()},
                                {"ZANLI_SIM_PNG", frame},
                                {"ZANLI_UPDATE_SERVER", "http://127.0.0.1:9"},
                                {"ZANLI_LOCAL_MANIFEST_URL", "http://127.0.0.1:9/ota.json"}},
                               app.path());
  ASSERT_TRUE(program.wait_for_output("Starting Native ZANLI-AI", 60s)) << program.output();
  ASSERT_TRUE(test::wait_until([&] { return file_exists(frame); }, 60s));
  const auto first = std::filesystem::last_write_time(frame);
  // Renamed into place whole: a frame that reads a half-written command file deletes it unread.
  ASSERT_TRUE(write_file_atomically(tmp.file("zanli_ai_cmd"), "keyboard"));
  EXPECT_TRUE(test::wait_until([&] { return !file_exists(tmp.file("zanli_ai_cmd")); }, 60s));
  // The keyboard opens: a new frame is written.
  EXPECT_TRUE(
      test::wait_until([&] { return std::filesystem::last_write_time(frame) != first; }, 60s));
}

// One MENU press in the target's record size, padded with empty (EV_SYN) records to 48 bytes,
// a whole number of records of either size: a program that reads records of the other size
// stays out of step with the presses in the same way each time and never reads a MENU press.
std::string menu_press_of_48_bytes(int record_size) {
  std::string bytes = test::key_press(test::BUTTON_MENU, record_size);
  while (bytes.size() < 48) bytes += test::input_record(0, 0, 0, record_size);
  return bytes;
}

TEST_P(ArmPrograms, AppReadsInputRecordsOfItsWordSize) {
  test::TempDir tmp, app, sysroot;
  std::filesystem::create_directories(sysroot.file("dev/input"));
  sysroot.write("dev/fb0", "");  // present but unusable: simulator mode with the input thread
  const std::string fifo = sysroot.file("dev/input/event0");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  test::RunningProgram program(GetParam().emulator, {native},
                               {{"ZANLI_TMP_DIR", tmp.path()},
                                {"ZANLI_APP_DIR", app.path()},
                                {"ZANLI_SYSROOT", sysroot.path()},
                                {"ZANLI_UPDATE_SERVER", "http://127.0.0.1:9"},
                                {"ZANLI_LOCAL_MANIFEST_URL", "http://127.0.0.1:9/ota.json"}},
                               app.path());
  ASSERT_TRUE(program.wait_for_output("Starting Native ZANLI-AI", 60s)) << program.output();
  ASSERT_TRUE(program.wait_for_output("[Input] Opened input device: " + fifo, 60s))
      << program.output();
  // Opened for reading too: a press written as the app ends cannot raise SIGPIPE.
  const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // MENU is ignored in the app's first 2.5 s (a press held from the launcher), which under the
  // emulator may end long after the app opened its device: pressed until the app takes it.
  const std::string press = menu_press_of_48_bytes(GetParam().input_record_size);
  EXPECT_TRUE(test::wait_until(
      [&] {
        const bool written =
            ::write(fd, press.data(), press.size()) == static_cast<ssize_t>(press.size());
        return written && program.wait_for_output("ZANLI-AI closed cleanly.", 2s);
      },
      120s))
      << program.output();
  EXPECT_NE(program.output().find("[Native] MENU pressed. Exiting cleanly to MainUI."),
            std::string::npos);
  EXPECT_EQ(program.wait(30s), 0);
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Qemu, ArmPrograms, ::testing::ValuesIn(kTargets),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace zanli
