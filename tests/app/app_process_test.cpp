// zanli-ai-native started as a real process: banner, command file, input device, exit paths.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "files/files.h"
#include "support/command_file.h"
#include "support/fake_http_server.h"
#include "support/input_record.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace zanli::test {
namespace {

using namespace std::chrono_literals;

const char* const BANNER =
    "==========================================================\n"
    " 🤖 Starting Native ZANLI-AI for TrimUI Brick Pro / Smart Pro\n"
    " 60 FPS • Direct Framebuffer • Click-to-Voice • QR Login\n"
    "==========================================================\n";

struct AppFolders {
  TempDir tmp, app, sysroot, work;
  std::map<std::string, std::string> env(std::map<std::string, std::string> extra = {}) const {
    extra["ZANLI_TMP_DIR"] = tmp.path();
    extra["ZANLI_APP_DIR"] = app.path();
    extra["ZANLI_SYSROOT"] = sysroot.path();
    // Nothing the app starts may leave this machine: every service points at a closed port.
    for (const char* name : {"ZANLI_GEMINI_API_ROOT", "ZANLI_OPENAI_BASE_URL", "ZANLI_TTS_ENDPOINT",
                             "ZANLI_UPDATE_SERVER", "ZANLI_LOCAL_MANIFEST_URL"}) {
      extra[name] = "http://127.0.0.1:1";
    }
    return extra;
  }
};

bool alive(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == 0;
}

// A child of the test that outlives the check; killed and reaped at the end.
struct Bystander {
  pid_t pid;
  Bystander(const std::string& program, pid_t group) {
    pid = ::fork();
    if (pid == 0) {
      if (group > 0) ::setpgid(0, group);
      ::execl(program.c_str(), program.c_str(), "300", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (group > 0) ::setpgid(pid, group);
  }
  ~Bystander() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
};

TEST(AppProcess, SimulatorTakesCommandsAndEndsWithoutKillingOtherPrograms) {
  AppFolders folders;
  folders.app.write("settings.json", "{\"provider\": \"gemini\", \"api_key\": \"AIzaSyCmd\"}");
  FakeHttpServer gemini;  // answers 404: the prompt's request is all this test looks at
  const std::string frame_png = folders.tmp.file("frame.png");
  auto env = folders.env({{"TRIMUI_SIMULATOR", "TRUE"}, {"ZANLI_SIM_PNG", frame_png}});
  env["ZANLI_GEMINI_API_ROOT"] = gemini.base_url();
  RunningProgram app(ZANLI_NATIVE_BIN, {"--qr"}, env, folders.work.path());
  const std::string start = std::string(BANNER) +
                            "[Framebuffer] Notice: Could not open /dev/fb0 (Forced simulator "
                            "mode). Initializing Desktop Simulator mode.\n";
  ASSERT_TRUE(app.wait_for_output(start, 30s)) << app.output();
  EXPECT_EQ(app.output().rfind(start, 0), 0u) << app.output();
  // The loop presents frames: the simulator writes them out.
  EXPECT_TRUE(wait_until([&] { return file_exists(frame_png); }));

  // Commands are taken one after the other, each file removed once read, and each acts: the
  // keyboard and then the chat replace the still pairing screen, and the prompt is sent.
  std::optional<std::string> shown = read_file(frame_png);
  for (const char* text : {"keyboard", "  chat\n"}) {
    ASSERT_TRUE(send_command(folders.tmp.path(), text)) << text;
    ASSERT_TRUE(wait_until([&] {
      const std::optional<std::string> frame = read_file(frame_png);
      return frame && !frame->empty() && frame != shown;
    })) << text;
    shown = read_file(frame_png);
  }
  ASSERT_TRUE(send_command(folders.tmp.path(), "ask:hello"));
  ASSERT_TRUE(gemini.wait_for_requests(1, 30s));
  EXPECT_TRUE(gemini.requests()[0].path().starts_with("/v1beta/models/"))
      << gemini.requests()[0].target;
  EXPECT_NE(gemini.requests()[0].body.find(R"({"text":"hello"})"), std::string::npos)
      << gemini.requests()[0].body;

  // Programs that merely share the app's process group or a speech program's name.
  TempDir bin;
  ASSERT_EQ(::symlink("/bin/sleep", bin.file("curl").c_str()), 0);
  ASSERT_EQ(::symlink("/bin/sleep", bin.file("aplay").c_str()), 0);
  Bystander same_group("/bin/sleep", app.pid());
  Bystander named_curl(bin.file("curl"), 0);
  Bystander named_aplay(bin.file("aplay"), 0);
  ASSERT_TRUE(wait_until([&] {
    return read_file("/proc/" + std::to_string(named_aplay.pid) + "/comm") == "aplay\n";
  }));

  app.signal(SIGTERM);  // the orderly end: speech stopped, closing line
  EXPECT_EQ(app.wait(30s), 0);
  const std::string out = app.output();
  EXPECT_NE(out.find("ZANLI-AI closed cleanly.\n"), std::string::npos) << out;
  // Forced simulator mode starts no input reader.
  EXPECT_EQ(out.find("[Input]"), std::string::npos) << out;
  EXPECT_TRUE(alive(same_group.pid));
  EXPECT_TRUE(alive(named_curl.pid));
  EXPECT_TRUE(alive(named_aplay.pid));
}

// The process's own CPU time so far (user and system), from /proc.
std::chrono::duration<double> cpu_time(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
  // Fields after the command name's closing parenthesis: state is field 3, utime 14, stime 15.
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::string field;
  long long ticks = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number >= 14) ticks += std::stoll(field);
  }
  return std::chrono::duration<double>(static_cast<double>(ticks) /
                                       static_cast<double>(::sysconf(_SC_CLK_TCK)));
}

TEST(AppProcess, IdleOnTheEmptyChatUsesAlmostNoCpuYetACommandShowsAtOnce) {
  AppFolders folders;
  folders.app.write("settings.json", "{\"provider\": \"gemini\", \"api_key\": \"AIzaSyIdle\"}");
  const std::string frame_png = folders.tmp.file("frame.png");
  RunningProgram app(ZANLI_NATIVE_BIN, {},
                     folders.env({{"TRIMUI_SIMULATOR", "1"}, {"ZANLI_SIM_PNG", frame_png}}),
                     folders.work.path());
  ASSERT_TRUE(wait_until([&] { return file_exists(frame_png); })) << app.output();
  ASSERT_TRUE(send_command(folders.tmp.path(), "chat"));  // the loop runs
  // The delayed update check fails against the closed ports; then the app has nothing to do.
  ASSERT_TRUE(app.wait_for_output("[OTA] Primary endpoint unreachable", 30s)) << app.output();
  ASSERT_TRUE(wait_until([&] { return child_processes(app.pid(), "curl").empty(); }));
  std::this_thread::sleep_for(1s);  // its result shown

  // Waiting for events, the idle app wakes for the clock about once a second; a loop that looks
  // at its files by time instead wakes sixty times a second, however little each look costs.
  const auto wall_start = std::chrono::steady_clock::now();
  const auto cpu_start = cpu_time(app.pid());
  const long long switches_start = context_switches(app.pid());
  std::this_thread::sleep_for(10s);
  const long long wakeups = context_switches(app.pid()) - switches_start;
  const auto app_cpu = cpu_time(app.pid()) - cpu_start;
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_start;
  const double share = app_cpu / wall;
  const double wakeups_per_second = static_cast<double>(wakeups) / wall.count();
  std::printf("idle: app %.2f %% of one core, %.1f wake-ups a second\n", share * 100,
              wakeups_per_second);
  EXPECT_LE(wakeups_per_second, 5.0);
  EXPECT_LE(share, 0.01);
  // Every source is watched: nothing is looked at by time.
  EXPECT_EQ(app.output().find("every 16 ms"), std::string::npos) << app.output();

  // The frame that takes the command presents it: by the time the frame after it has taken a
  // second command, the preview shows the keyboard.
  const std::optional<std::string> idle_frame = read_file(frame_png);
  ASSERT_TRUE(idle_frame);
  ASSERT_TRUE(send_command(folders.tmp.path(), "keyboard"));
  ASSERT_TRUE(send_command(folders.tmp.path(), "unknown"));
  EXPECT_NE(read_file(frame_png), idle_frame);
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(30s), 0);
}

TEST(AppProcess, MenuFromAnInputDeviceEndsTheApp) {
  AppFolders folders;
  folders.sysroot.write("dev/fb0", "");  // not a frame buffer: the app falls back to memory
  ASSERT_EQ(::mkdir(folders.sysroot.file("dev/input").c_str(), 0755), 0);
  const std::string device = folders.sysroot.file("dev/input/event0");
  ASSERT_EQ(::mkfifo(device.c_str(), 0600), 0);

  RunningProgram app(ZANLI_NATIVE_BIN, {}, folders.env(), folders.work.path());
  ASSERT_TRUE(app.wait_for_output("[Input] Opened input device: " + device + "\n", 30s))
      << app.output();
  // Held open for reading too, so that a press written as the app ends cannot raise SIGPIPE.
  const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // MENU is ignored in the app's first 2.5 s (a press held from the launcher): pressed until the
  // app takes it.
  const std::string press = key_press(BUTTON_MENU);
  EXPECT_TRUE(wait_until(
      [&] {
        const bool written =
            ::write(fd, press.data(), press.size()) == static_cast<ssize_t>(press.size());
        return written && app.wait_for_output("[Native] MENU pressed.", 500ms);
      },
      60s))
      << app.output();
  EXPECT_EQ(app.wait(30s), 0);
  const std::string out = app.output();
  EXPECT_NE(out.find("[Native] MENU pressed. Exiting cleanly to MainUI.\nZANLI-AI closed "
                     "cleanly.\n"),
            std::string::npos)
      << out;
  ::close(fd);
}

// The app on an input device FIFO (its frame buffer falls back to memory, frames go to a PNG).
struct AppOnInputDevice {
  AppFolders folders;
  std::string device = folders.sysroot.file("dev/input/event0");
  std::string frame_png = folders.tmp.file("frame.png");
  std::unique_ptr<RunningProgram> app;
  int input = -1;

  void start(std::map<std::string, std::string> extra_env = {}) {
    folders.sysroot.write("dev/fb0", "");
    std::filesystem::create_directories(folders.sysroot.file("dev/input"));
    ASSERT_EQ(::mkfifo(device.c_str(), 0600), 0);
    extra_env["ZANLI_SIM_PNG"] = frame_png;
    app = std::make_unique<RunningProgram>(ZANLI_NATIVE_BIN, std::vector<std::string>{},
                                           folders.env(extra_env), folders.work.path());
    ASSERT_TRUE(app->wait_for_output("[Input] Opened input device: " + device + "\n", 30s))
        << app->output();
    input = ::open(device.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
  }
  ~AppOnInputDevice() {
    if (input >= 0) ::close(input);
  }

  void press(std::uint16_t code) const {
    const std::string record = key_press(code);
    ASSERT_EQ(::write(input, record.data(), record.size()), static_cast<ssize_t>(record.size()));
  }
};

// A FIFO at the command file's path is not read (it would block the frame for good): the app
// goes on drawing and obeying its buttons, and the FIFO stays.
TEST(AppProcess, AFifoAtTheCommandPathNeitherBlocksNorIsRemoved) {
  AppOnInputDevice console;
  const std::string command = console.folders.tmp.file("zanli_ai_cmd");
  ASSERT_EQ(::mkfifo(command.c_str(), 0600), 0);
  ASSERT_NO_FATAL_FAILURE(console.start());
  ASSERT_TRUE(wait_until([&] { return file_exists(console.frame_png); }));
  const auto first_frame = read_file(console.frame_png);

  console.press(BUTTON_SELECT);  // Select: the QR screen, a different frame
  EXPECT_TRUE(wait_until([&] {
    const auto frame = read_file(console.frame_png);
    return frame && !frame->empty() && frame != first_frame;
  }));
  struct stat info {};
  ASSERT_EQ(::lstat(command.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  console.app->signal(SIGTERM);
  EXPECT_EQ(console.app->wait(30s), 0);
}

std::size_t resident_kib(pid_t pid) {
  const std::string status = read_file("/proc/" + std::to_string(pid) + "/status").value_or("");
  const auto at = status.find("VmRSS:");
  return at == std::string::npos ? 0 : std::stoul(status.substr(at + 6));
}

// A link to an endless device is not followed: memory stays flat, the link stays, and a real
// command put there afterwards is taken.
TEST(AppProcess, ALinkToDevZeroAtTheCommandPathKeepsMemoryFlat) {
  AppFolders folders;
  const std::string command = folders.tmp.file("zanli_ai_cmd");
  ASSERT_EQ(::symlink("/dev/zero", command.c_str()), 0);
  const std::string frame_png = folders.tmp.file("frame.png");
  RunningProgram app(ZANLI_NATIVE_BIN, {},
                     folders.env({{"TRIMUI_SIMULATOR", "1"}, {"ZANLI_SIM_PNG", frame_png}}),
                     folders.work.path());
  ASSERT_TRUE(wait_until([&] { return file_exists(frame_png); }, 30s));
  const std::size_t before = resident_kib(app.pid());
  std::this_thread::sleep_for(3s);
  const std::size_t after = resident_kib(app.pid());
  ASSERT_GT(before, 0u);
  // Reading /dev/zero would add gigabytes within these seconds.
  EXPECT_LT(after, before + 32 * 1024) << before << " KiB, then " << after << " KiB";
  EXPECT_TRUE(std::filesystem::is_symlink(command));

  std::filesystem::remove(command);
  EXPECT_TRUE(send_command(folders.tmp.path(), "keyboard"));
}

// The volume keys rewrite the firmware's settings by replacing the file whole: a new inode with
// the old mode and complete JSON, never a truncated file in place.
TEST(AppProcess, VolumeKeysReplaceTheFirmwareFileAtomically) {
  AppOnInputDevice console;
  const std::string system_json = console.folders.sysroot.write(
      "mnt/UDISK/system.json", "{\n  \"lang\": \"en\",\n  \"vol\": 7\n}");
  ASSERT_EQ(::chmod(system_json.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(system_json.c_str(), &before), 0);
  ASSERT_NO_FATAL_FAILURE(console.start());

  console.press(KEY_VOLUME_UP);  // VolumeUp
  ASSERT_TRUE(wait_until(
      [&] { return read_file(system_json).value_or("").find("\"vol\": 8") != std::string::npos; }));
  struct stat after {};
  ASSERT_EQ(::stat(system_json.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(read_file(system_json), "{\n  \"lang\": \"en\",\n  \"vol\": 8\n}");
  console.app->signal(SIGTERM);
  EXPECT_EQ(console.app->wait(30s), 0);
}

// Mixer and volume tools that never end, as a firmware's can: each notes its start in the log.
struct HangingTools {
  TempDir dir;
  std::string log = dir.file("started.log");

  void add(const std::string& path, const std::string& name) const {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_script(path, "echo " + name + " >> '" + log + "'\nsleep 600\n");
  }
  void add_on_path(const std::string& name) const { add(dir.file("bin/" + name), name); }
  std::string path_variable() const { return dir.file("bin") + ":" + std::getenv("PATH"); }
  bool started(const std::string& name) const {
    return read_file(log).value_or("").find(name + "\n") != std::string::npos;
  }
};

// A dictation starts by setting the microphone's mixer controls; a mixer tool that hangs is
// given up on, and the next command is still taken.
TEST(AppProcess, AHangingMixerDoesNotStopTheApp) {
  AppFolders folders;
  HangingTools tools;
  tools.add_on_path("tinymix");
  tools.add_on_path("amixer");
  for (const char* recorder : {"arecord", "tinycap"}) {
    write_script(tools.dir.file(std::string("bin/") + recorder), "exit 1");
  }
  RunningProgram app(ZANLI_NATIVE_BIN, {},
                     folders.env({{"TRIMUI_SIMULATOR", "1"}, {"PATH", tools.path_variable()}}),
                     folders.work.path());
  ASSERT_TRUE(send_command(folders.tmp.path(), "keyboard", 60s));
  std::filesystem::remove(tools.log);  // the speaker's mixer at start-up
  ASSERT_TRUE(send_command(folders.tmp.path(), "voice", 30s));
  ASSERT_TRUE(wait_until([&] { return tools.started("tinymix"); }));
  // Generous: the point is that it is taken at all while the mixer hangs for minutes.
  EXPECT_TRUE(send_command(folders.tmp.path(), "chat", 30s));
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(30s), 0);
}

// The volume keys run the firmware's volume tool, its on-screen indicator and the mixer.
TEST(AppProcess, HangingVolumeToolsDoNotStopTheApp) {
  AppOnInputDevice console;
  HangingTools tools;
  tools.add_on_path("tinymix");
  tools.add(console.folders.sysroot.file("usr/trimui/bin/systemval"), "systemval");
  tools.add(console.folders.sysroot.file("usr/trimui/osd/show_volume_msg.sh"), "indicator");
  ASSERT_NO_FATAL_FAILURE(console.start({{"PATH", tools.path_variable()}}));
  ASSERT_TRUE(send_command(console.folders.tmp.path(), "keyboard", 60s));
  std::filesystem::remove(tools.log);

  console.press(115);  // VolumeUp
  ASSERT_TRUE(wait_until([&] { return tools.started("systemval"); }));
  EXPECT_TRUE(send_command(console.folders.tmp.path(), "chat", 30s));
  console.app->signal(SIGTERM);
  EXPECT_EQ(console.app->wait(30s), 0);
}

// However a command file appears it is taken: written in place, renamed into place, or linked
// to a file written elsewhere in the folder (a new name only, no write or close under it).
TEST(AppProcess, ACommandFileIsTakenHoweverItAppears) {
  AppFolders folders;
  RunningProgram app(ZANLI_NATIVE_BIN, {}, folders.env({{"TRIMUI_SIMULATOR", "1"}}),
                     folders.work.path());
  const std::string command = folders.tmp.file("zanli_ai_cmd");
  ASSERT_TRUE(send_command(folders.tmp.path(), "keyboard", 60s));  // the loop runs
  const std::vector<std::pair<std::string, std::function<bool(const std::string&)>>> ways{
      {"written in place",
       [&](const std::string& text) { return !folders.tmp.write("zanli_ai_cmd", text).empty(); }},
      {"renamed into place",
       [&](const std::string& text) {
         return std::rename(folders.tmp.write("staged", text).c_str(), command.c_str()) == 0;
       }},
      {"hard link",
       [&](const std::string& text) {
         return ::link(folders.tmp.write("staged", text).c_str(), command.c_str()) == 0;
       }},
      {"hard link, then the first name removed",
       [&](const std::string& text) {
         const std::string staged = folders.tmp.write("staged", text);
         return ::link(staged.c_str(), command.c_str()) == 0 && ::unlink(staged.c_str()) == 0;
       }},
  };
  bool chat = true;
  for (const auto& [how, publish] : ways) {
    SCOPED_TRACE(how);
    std::filesystem::remove(folders.tmp.file("staged"));
    // The app's own delete of the last command wakes it once more; that wake must be over, or
    // it would read the new file whatever event its appearing caused.
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(publish(chat ? "chat" : "keyboard"));
    EXPECT_TRUE(wait_until([&] { return !file_exists(command); }, 20s));
    std::filesystem::remove(command);
    chat = !chat;
  }
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(30s), 0);
}

}  // namespace
}  // namespace zanli::test
