#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "files/files.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "text/utf8.h"

namespace zanli {
namespace {

namespace fs = std::filesystem;

// How one firmware starts the app: where its zip puts things and what its launcher is given.
struct Firmware {
  std::string name;
  std::string zip;
  std::string app;       // the app's folder, from the card's root
  std::string launcher;  // the script the firmware runs, from the card's root
  std::string log;       // where the programs' output lands, from the card's root ("" none)
  std::vector<std::string> launcher_args;  // "{app}" stands for the app folder's path
};

const std::vector<Firmware>& firmwares() {
  static const std::vector<Firmware> all = {
      {"stock", "zanli-ai-stock.zip", "Apps/zanli-ai", "Apps/zanli-ai/launch.sh", "", {}},
      {"nextui",
       "zanli-ai-nextui.zip",
       "Tools/tg5040/zanli-ai.pak",
       "Tools/tg5040/zanli-ai.pak/launch.sh",
       ".userdata/tg5040/logs/zanli-ai.txt",
       {}},
      {"muos",
       "zanli-ai-muos.zip",
       "MUOS/application/zanli-ai",
       "MUOS/application/zanli-ai/mux_launch.sh",
       "MUOS/log/zanli-ai.log",
       {"{app}"}},
      {"knulli",
       "zanli-ai-knulli.zip",
       "roms/ports/zanli-ai",
       "roms/ports/zanli-ai.sh",
       "system/logs/zanli-ai.log",
       {}},
  };
  return all;
}

// Every file below root with its size and contents, to see what a run changed.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    files[fs::relative(entry.path(), root).string()] = read_file(entry.path()).value_or("?");
  }
  return files;
}

// The release's zips, made once from an app folder of stand-in programs, as scripts/release
// makes them from the real one.
class FirmwareZips : public ::testing::Test {
 protected:
  static inline test::TempDir* dist = nullptr;
  static inline test::TempDir* release = nullptr;

  static void SetUpTestSuite() {
    release = new test::TempDir;
    dist = new test::TempDir;
    const std::string app = release->file("zanli-ai");
    fs::create_directories(app + "/bin");
    fs::create_directories(app + "/www");
    std::ofstream(app + "/www/index.html") << "<p>phone page</p>";
    std::ofstream(app + "/config.json") << "{}";
    std::ofstream(app + "/icon.png") << "png";
    fs::copy_file(std::string(ZANLI_SOURCE_DIR) + "/packaging/launch.sh", app + "/launch.sh");
    fs::permissions(app + "/launch.sh", fs::perms(0755));
    // The app notes where it runs and what it was told, keeps a setting in its folder (as the
    // first save does) and ends; the daemon notes its pid and serves until stopped.
    for (const char* bits : {"64", "32"}) {
      test::write_script(app + "/bin/zanli-ai-native" + std::string(bits),
                         "echo \"app started in $(pwd) for ${ZANLI_APP_DIR:-stock}\"\n"
                         "echo \"console ${TRIMUI_DEVICE:-unnamed}\"\n"
                         "echo '{}' > settings.json\n"
                         "exit 0");
      test::write_script(app + "/bin/zanli-ai-runner" + std::string(bits),
                         "echo \"runner $*\"\n"
                         "echo $$ > \"$ZANLI_TMP_DIR/runner-started.pid\"\n"
                         "while :; do sleep 1; done");
    }
    const std::string command = std::string(ZANLI_SOURCE_DIR) + "/scripts/firmware-zips '" + app +
                                "' '" + dist->path() + "' 1.2.3";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  static void TearDownTestSuite() {
    delete dist;
    delete release;
  }

  // A card with the firmware's zip unpacked at its root, beside a few files of the firmware.
  test::TempDir card, tmp, sysroot, tools;

  // Each firmware gets a card and a temporary folder of its own.
  void unpack(const Firmware& firmware) {
    for (const std::string& folder : {card.path(), tmp.path()}) {
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
    card.write(".system/tg5040/paks/MinUI.pak/launch.sh", "");
    card.write("Roms/readme.txt", "games");
    const std::string command =
        "unzip -q '" + dist->file(firmware.zip) + "' -d '" + card.path() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    test::write_script(tools.file("uname"), "echo aarch64");
    // muOS's helper script: SET_VAR writes the firmware's state, which lives in memory.
    sysroot.write("opt/muos/script/var/func.sh",
                  "SET_VAR() { echo \"$1/$2=$3\" >> \"$ZANLI_TMP_DIR/muos-vars\"; }\n");
  }

  std::string app_dir(const Firmware& firmware) const { return card.file(firmware.app); }

  std::map<std::string, std::string> environment(const Firmware& firmware) const {
    std::map<std::string, std::string> env = {
        {"ZANLI_TMP_DIR", tmp.path()},
        {"ZANLI_SYSROOT", sysroot.path()},
        {"PATH", tools.path() + ":" + std::getenv("PATH")},
    };
    if (firmware.name == "nextui") {
      // What the firmware's launcher exports before it runs a pak.
      env["PLATFORM"] = "tg5040";
      env["DEVICE"] = "brick";
      env["IS_NEXT"] = "yes";
      env["SDCARD_PATH"] = card.path();
      env["SYSTEM_PATH"] = card.file(".system/tg5040");
      env["USERDATA_PATH"] = card.file(".userdata/tg5040");
      env["SHARED_USERDATA_PATH"] = card.file(".userdata/shared");
      env["LOGS_PATH"] = card.file(".userdata/tg5040/logs");
    }
    return env;
  }

  int launch(const Firmware& firmware) {
    std::vector<std::string> args = {card.file(firmware.launcher)};
    for (const std::string& arg : firmware.launcher_args) {
      args.push_back(arg == "{app}" ? app_dir(firmware) : arg);
    }
    // Firmwares start their launchers from a folder of their own.
    test::RunningProgram script("sh", args, environment(firmware), sysroot.path());
    const int status = script.wait(std::chrono::seconds(60));
    output = script.output();
    return status;
  }

  std::string output;
};

TEST_F(FirmwareZips, EachLauncherRunsTheAppAndStopsTheDaemonWritingOnlyWhereItMay) {
  for (const Firmware& firmware : firmwares()) {
    SCOPED_TRACE(firmware.name);
    unpack(firmware);
    const std::string app = app_dir(firmware);
    ASSERT_TRUE(fs::exists(app + "/bin/zanli-ai-native64"));
    const auto before = snapshot(card.path());

    ASSERT_EQ(launch(firmware), 0) << output;

    // The app ran in its own folder, told where that is (the stock one finds it itself).
    const std::string expected_app_line =
        "app started in " + app + " for " + (firmware.name == "stock" ? "stock" : app);
    const std::string log_text =
        firmware.log.empty() ? output : read_file(card.file(firmware.log)).value_or("");
    EXPECT_NE(log_text.find(expected_app_line), std::string::npos) << log_text;
    EXPECT_NE(log_text.find("runner --www-dir " + app + "/www"), std::string::npos) << log_text;
    // NextUI names the console in DEVICE; the app reads the stock firmware's name for it.
    const std::string console = firmware.name == "nextui" ? "brick" : "unnamed";
    EXPECT_NE(log_text.find("console " + console + "\n"), std::string::npos) << log_text;
    if (!firmware.log.empty()) {
      EXPECT_EQ(output, "");
    }

    // The daemon it started is gone.
    const auto pid = read_file(tmp.file("runner-started.pid"));
    ASSERT_TRUE(pid);
    const std::string proc = "/proc/" + std::string(trim(*pid));
    EXPECT_TRUE(test::wait_until([&] { return !fs::exists(proc); }, std::chrono::seconds(5)));
    EXPECT_FALSE(fs::exists(tmp.file("zanli-ai-runner.pid")));

    // Only the app's folder and the log changed on the card.
    const auto after = snapshot(card.path());
    for (const auto& [path, content] : after) {
      const auto old = before.find(path);
      if (old != before.end() && old->second == content) continue;
      const bool in_app = path.starts_with(firmware.app + "/");
      EXPECT_TRUE(in_app || path == firmware.log) << "written: " << path;
    }
    for (const auto& [path, content] : before) {
      EXPECT_TRUE(after.contains(path)) << "removed: " << path;
    }
    EXPECT_TRUE(after.contains(firmware.app + "/settings.json"));
    EXPECT_EQ(snapshot(sysroot.path()).size(), 1U);  // only the helper script

    if (firmware.name == "muos") {
      EXPECT_EQ(read_file(tmp.file("muos-vars")).value_or(""),
                "system/foreground_process=zanli-ai-native64\n");
      EXPECT_EQ(read_file(tmp.file("act_go")).value_or(""), "app\n");
    }
  }
}

TEST_F(FirmwareZips, EachLauncherPutsBackAnUpdateThatCrashesOnItsTrial) {
  for (const Firmware& firmware : firmwares()) {
    SCOPED_TRACE(firmware.name);
    unpack(firmware);
    const std::string program = app_dir(firmware) + "/bin/zanli-ai-native64";
    // As the installer leaves a new program: on trial, the old one kept as its backup.
    test::write_script(program, "echo new_app_crashed\nkill -SEGV $$");
    test::write_script(program + ".bak", "echo old_app_ran\nexit 0");
    std::ofstream(program + ".trial") << "1700000000 42\n";

    ASSERT_EQ(launch(firmware), 0) << output;

    const std::string log_text =
        firmware.log.empty() ? output : read_file(card.file(firmware.log)).value_or("");
    EXPECT_NE(log_text.find("restored zanli-ai-native64.bak"), std::string::npos) << log_text;
    EXPECT_NE(log_text.find("old_app_ran"), std::string::npos) << log_text;
    EXPECT_NE(read_file(program).value_or("").find("old_app_ran"), std::string::npos);
    EXPECT_FALSE(fs::exists(program + ".trial"));
  }
}

TEST_F(FirmwareZips, TheStockZipHoldsTheAppFolderAsItIsAndThePakDescribesItself) {
  test::TempDir unpacked;
  ASSERT_EQ(std::system(
                ("unzip -q '" + dist->file("zanli-ai-stock.zip") + "' -d '" + unpacked.path() + "'")
                    .c_str()),
            0);
  EXPECT_EQ(snapshot(unpacked.file("Apps/zanli-ai")), snapshot(release->file("zanli-ai")));
  EXPECT_EQ(read_file(unpacked.file("Apps/zanli-ai/launch.sh")),
            read_file(std::string(ZANLI_SOURCE_DIR) + "/packaging/launch.sh"));

  ASSERT_EQ(std::system(("unzip -q '" + dist->file("zanli-ai-nextui.zip") + "' -d '" +
                         unpacked.path() + "'")
                            .c_str()),
            0);
  const std::string pak =
      read_file(unpacked.file("Tools/tg5040/zanli-ai.pak/pak.json")).value_or("");
  EXPECT_NE(pak.find("\"version\": \"1.2.3\""), std::string::npos) << pak;
  EXPECT_NE(pak.find("\"release_filename\": \"zanli-ai-nextui.zip\""), std::string::npos);
  // Every launcher is executable as unpacked, and so are the programs.
  for (const Firmware& firmware : firmwares()) {
    SCOPED_TRACE(firmware.name);
    ASSERT_EQ(
        std::system(
            ("unzip -qo '" + dist->file(firmware.zip) + "' -d '" + unpacked.path() + "'").c_str()),
        0);
    for (const std::string& file : {firmware.launcher, firmware.app + "/bin/zanli-ai-native32",
                                    firmware.app + "/bin/zanli-ai-runner64"}) {
      const auto perms = fs::status(unpacked.file(file)).permissions();
      EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none) << file;
    }
  }
}

}  // namespace
}  // namespace zanli
