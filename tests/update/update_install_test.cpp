/*
 * Drives install_update end to end against a loopback server and a real app folder. A
 * single-program download replaces the 64-bit and generic programs, keeping .bak copies and a
 * .trial marker. A .zip is unpacked over the folder with the user's settings kept, and success
 * writes version.json and a restart marker. Rejected downloads, failed unpacking, oversized
 * answers and card faults must leave the installed files as they were, with no marker. snapshot
 * and mode_of read the results, and a step hook with two globals lets the card tests spoil a
 * mounted tmpfs at a named step.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "digest/sha256.h"
#include "files/files.h"
#include "install/install_steps.h"
#include "process/run_tool.h"
#include "support/dir_watcher.h"
#include "support/fake_http_server.h"
#include "support/process.h"
#include "support/small_card.h"
#include "support/temp_dir.h"
#include "update/update_install.h"

namespace zanli {
namespace {

namespace fs = std::filesystem;
using test::FakeHttpServer;
using test::IsolatedEnvironment;
using test::ScriptedResponse;

// Bytes that differ from build to build of a test, so a stale file is never mistaken for a
// fresh install.
std::string payload(std::size_t size, char seed) {
  // Each byte is seed plus (i * 31) % 251, since % binds tighter than +, cast to char. For seed
  // 'p' (112), byte 1 has the value 143; different seeds give different files of one size.
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 31 % 251);
  return bytes;
}

// Maps each path below dir, relative to it, to the file's contents, "<dir>" for folders or "?"
// when a file can't be read; two equal snapshots mean no entry was added, removed or rewritten.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const auto relative = fs::relative(entry.path(), dir).string();
    files[relative] = entry.is_regular_file() ? read_file(entry.path().string()).value_or("?")
                                              : std::string("<dir>");
  }
  return files;
}

unsigned mode_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so
  // 0755 can be compared directly.
  return st.st_mode & 07777;
}

// An app folder with an installed app, an update server, and the download served at one path.
struct UpdateInstallTest : testing::Test {
  IsolatedEnvironment env;
  FakeHttpServer server;
  std::string app, bin;

  // The installed state: three programs with distinct old text, a launch.sh written without any
  // mode change, and a settings.json holding the user's key that installs must keep.
  void SetUp() override {
    app = env.app().path();
    bin = app + "/bin";
    env.app().write("bin/zanli-ai-native64", "old 64");
    env.app().write("bin/zanli-ai-native", "old generic");
    env.app().write("bin/zanli-ai-native32", "old 32");
    env.app().write("launch.sh", "#!/bin/sh\n");
    env.app().write("settings.json", R"({"api_key":"users own"})");
  }

  // Serves bytes at path and returns a manifest whose URL and digest match them exactly, so only
  // what a test alters afterwards can make the install fail.
  OtaManifest serve(const std::string& path, const std::string& bytes) {
    ScriptedResponse r;
    r.body = bytes;
    r.content_type = "application/octet-stream";
    server.on(path, r, true);
    OtaManifest m;
    m.version = "1.3.0";
    m.download_url = server.base_url() + path;
    m.sha256 = sha256_hex(bytes);
    return m;
  }

  // The captured log is kept in last_output for tests that look for a line in it.
  InstallResult install(const OtaManifest& m) {
    testing::internal::CaptureStdout();
    auto result = install_update(m);
    last_output = testing::internal::GetCapturedStdout();
    return result;
  }

  std::string marker() const { return env.tmp().file("zanli-ai-restart"); }

  // The programs launch.sh starts never left bin/ (they were replaced by renames).
  static void expect_never_gone(test::DirWatcher& watch) {
    // A non-empty names_seen proves the watcher saw the install at all, so an empty names_gone
    // means something.
    EXPECT_FALSE(watch.names_seen().empty());
    for (const std::string& name : watch.names_gone()) {
      EXPECT_NE(name, "zanli-ai-native64");
      EXPECT_NE(name, "zanli-ai-native32");
      EXPECT_NE(name, "zanli-ai-native");
    }
  }

  std::string last_output;
};

TEST_F(UpdateInstallTest, SingleProgramInstall) {
  const std::string program = payload(MIN_UPDATE_BYTES, 'p');
  const auto before = std::chrono::system_clock::now();
  // The watcher starts before the install, so it sees every rename inside bin.
  test::DirWatcher watch(bin);
  auto result = install(serve("/downloads/zanli-ai-native64", program));
  const auto after = std::chrono::system_clock::now();

  ASSERT_EQ(result, InstallResult::installed()) << result.message;
  expect_never_gone(watch);
  EXPECT_EQ(read_file(bin + "/zanli-ai-native64.bak"), "old 64");
  EXPECT_EQ(read_file(bin + "/zanli-ai-native.bak"), "old generic");
  // The new 64-bit program is on trial for launch.sh; the 32-bit one was not touched.
  EXPECT_TRUE(file_exists(bin + "/zanli-ai-native64.trial"));
  EXPECT_FALSE(file_exists(bin + "/zanli-ai-native32.trial"));
  EXPECT_EQ(read_file(bin + "/zanli-ai-native32"), "old 32");
  // A download named after the 64-bit program replaces it and the generic name, each keeping a
  // .bak; the 32-bit program keeps its content but is still expected at mode 0755.
  EXPECT_EQ(read_file(bin + "/zanli-ai-native64"), program);
  EXPECT_EQ(read_file(bin + "/zanli-ai-native"), program);
  EXPECT_FALSE(file_exists(bin + "/zanli-ai-update.tmp"));
  for (const char* name : {"zanli-ai-native64", "zanli-ai-native", "zanli-ai-native32"}) {
    EXPECT_EQ(mode_of(bin + "/" + name), 0755u) << name;
  }
  EXPECT_EQ(mode_of(app + "/launch.sh"), 0755u);
  EXPECT_EQ(read_file(app + "/settings.json"), R"({"api_key":"users own"})");
  EXPECT_EQ(read_file(marker()), "1");

  // version.json is pretty-printed with a two-space indent and no final newline, and it holds
  // exactly three keys. Its timestamp, in whole seconds, must fall between the clock readings
  // taken around the install.
  const std::string record = read_file(app + "/version.json").value_or("");
  ASSERT_FALSE(record.empty());
  EXPECT_NE(record.back(), '\n');
  const auto json = nlohmann::json::parse(record);
  EXPECT_EQ(json.size(), 3u);
  EXPECT_EQ(json.at("id"), "zanli-ai");
  EXPECT_EQ(json.at("installed_via"), "OTA");
  const auto seconds = [](auto t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  };
  const auto timestamp = json.at("timestamp").get<std::int64_t>();
  EXPECT_GE(timestamp, seconds(before));
  EXPECT_LE(timestamp, seconds(after));
  EXPECT_EQ(record, "{\n  \"id\": \"zanli-ai\",\n  \"installed_via\": \"OTA\",\n  \"timestamp\": " +
                        std::to_string(timestamp) + "\n}");

  EXPECT_NE(last_output.find("[OTA] Starting download from: " + server.base_url() +
                             "/downloads/zanli-ai-native64\n"),
            std::string::npos);
  EXPECT_NE(last_output.find("[OTA] Update successfully installed! Restart signal written.\n"),
            std::string::npos);
}

// Leftovers that carry a program name plus .bak.new or .tmp- are removed; a .tmp- file under
// another name stays.
TEST_F(UpdateInstallTest, LeftoversOfAKilledInstallAreCleanedUp) {
  env.app().write("bin/zanli-ai-native64.bak.new", "half a backup");
  env.app().write("bin/zanli-ai-native.tmp-AbC123", "half a copy");
  env.app().write("bin/notes.tmp-long-name", "not ours");
  ASSERT_EQ(install(serve("/p", payload(MIN_UPDATE_BYTES, 'l'))), InstallResult::installed());
  EXPECT_FALSE(file_exists(bin + "/zanli-ai-native64.bak.new"));
  EXPECT_FALSE(file_exists(bin + "/zanli-ai-native.tmp-AbC123"));
  EXPECT_TRUE(file_exists(bin + "/notes.tmp-long-name"));
}

TEST_F(UpdateInstallTest, FirstProgramInstallMakesNoBackup) {
  fs::remove(bin + "/zanli-ai-native64");
  const std::string program = payload(MIN_UPDATE_BYTES + 10, 'q');
  ASSERT_EQ(install(serve("/p", program)), InstallResult::installed());
  // With no old 64-bit program the install still succeeds, and there is nothing to back up.
  EXPECT_FALSE(file_exists(bin + "/zanli-ai-native64.bak"));
  // Nothing to go back to, so no trial either.
  EXPECT_FALSE(file_exists(bin + "/zanli-ai-native64.trial"));
  EXPECT_EQ(read_file(bin + "/zanli-ai-native64"), program);
}

// A capital .ZIP is not taken as an archive: the bytes land as the program, and no
// zanli-ai-update.zip is left.
TEST_F(UpdateInstallTest, UpperCaseZipEndingIsAProgram) {
  const std::string program = payload(MIN_UPDATE_BYTES, 'z');
  ASSERT_EQ(install(serve("/release.ZIP", program)), InstallResult::installed());
  EXPECT_EQ(read_file(bin + "/zanli-ai-native64"), program);
  EXPECT_EQ(read_file(bin + "/zanli-ai-native"), program);
  EXPECT_FALSE(file_exists(app + "/zanli-ai-update.zip"));
}

// The digest is expected to match after the surrounding whitespace is trimmed and case is ignored.
TEST_F(UpdateInstallTest, UpperCaseDigestWithSpacesIsAccepted) {
  const std::string program = payload(MIN_UPDATE_BYTES, 'u');
  auto m = serve("/p", program);
  std::string upper = *m.sha256;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  m.sha256 = " " + upper + "\n";
  EXPECT_EQ(install(m), InstallResult::installed());
}

// Failures that must leave the installed app exactly as it was, with no restart marker.
struct UntouchedCase {
  const char* name;
  std::size_t size;
  std::optional<std::string> digest;  // "" means: the right digest
  const char* message;
};

void PrintTo(const UntouchedCase& c, std::ostream* out) {
  *out << c.name;
}

class RejectedDownloads : public UpdateInstallTest,
                          public testing::WithParamInterface<UntouchedCase> {};

TEST_P(RejectedDownloads, LeaveTheAppUntouched) {
  const auto& c = GetParam();
  const auto before = snapshot(app);
  auto m = serve("/p", payload(c.size, 'r'));
  // nullopt drops the digest, an empty string keeps the right one, and any other value replaces
  // it.
  if (!c.digest) {
    m.sha256.reset();
  } else if (!c.digest->empty()) {
    m.sha256 = *c.digest;
  }
  EXPECT_EQ(install(m), InstallResult::failure(c.message));
  EXPECT_EQ(snapshot(app), before);
  EXPECT_FALSE(file_exists(marker()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RejectedDownloads,
    testing::Values(UntouchedCase{"one_byte_short", MIN_UPDATE_BYTES - 1, "",
                                  "Downloaded update file is too small or corrupted"},
                    UntouchedCase{"wrong_digest", MIN_UPDATE_BYTES, std::string(64, 'a'),
                                  "Downloaded update file is too small or corrupted"},
                    UntouchedCase{"missing_digest", MIN_UPDATE_BYTES, std::nullopt,
                                  "Update has no checksum; not installed"},
                    UntouchedCase{"blank_digest", MIN_UPDATE_BYTES, std::string("  "),
                                  "Update has no checksum; not installed"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The missing digest is refused before any request reaches the server.
TEST_F(UpdateInstallTest, MissingDigestDownloadsNothing) {
  auto m = serve("/p", payload(MIN_UPDATE_BYTES, 'm'));
  m.sha256.reset();
  install(m);
  EXPECT_EQ(server.request_count(), 0u);
}

// The failure text carries curl's exit code in the form shown, and nothing in the app folder
// changes.
TEST_F(UpdateInstallTest, UnreachableServerReportsCurlCode) {
  OtaManifest m;
  m.download_url = "http://127.0.0.1:" + std::to_string(test::free_loopback_port()) + "/p";
  m.sha256 = std::string(64, '0');
  const auto before = snapshot(app);
  EXPECT_EQ(install(m), InstallResult::failure("Download failed with code: Some(7)"));
  EXPECT_EQ(snapshot(app), before);
}

// With PATH at an empty folder, the start error names the OS error instead of an exit code.
TEST_F(UpdateInstallTest, MissingCurlIsAStartError) {
  test::TempDir empty_path;
  env.set("PATH", empty_path.path());
  auto m = serve("/p", payload(MIN_UPDATE_BYTES, 'c'));
  EXPECT_EQ(install(m),
            InstallResult::failure("Download curl error: No such file or directory (os error 2)"));
}

TEST_F(UpdateInstallTest, SecondInstallWhileOneRunsIsRefused) {
  // The test holds an exclusive flock on the app folder; install_update must refuse at once,
  // without downloading, rather than wait for the lock.
  const int fd = ::open(app.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(install(serve("/p", payload(MIN_UPDATE_BYTES, 'b'))),
            InstallResult::failure(std::string(INSTALL_BUSY_MESSAGE)));
  EXPECT_EQ(server.request_count(), 0u);
  ::close(fd);
}

// Archives are built with the real zip tool from a folder laid out like the app folder.
struct ArchiveInstallTest : UpdateInstallTest {
  test::TempDir source;

  // The archive is written beside the source folder, not inside it, so it can't zip itself; -0
  // stores the files uncompressed, and the archive is deleted after reading.
  std::string make_zip() {
    const std::string zip = source.path() + ".zip";
    auto run = run_shell("cd '" + source.path() + "' && zip -q -r -0 '" + zip + "' .");
    EXPECT_TRUE(run.ok() && run->success());
    std::string bytes = read_file(zip).value_or("");
    fs::remove(zip);
    return bytes;
  }
};

TEST_F(ArchiveInstallTest, ArchiveWithItsOwnSettingsKeepsTheUsers) {
  const std::string program = payload(MIN_UPDATE_BYTES, 'a');
  source.write("bin/zanli-ai-native64", program);
  source.write("bin/zanli-ai-native32", "new 32");
  source.write("launch.sh", "#!/bin/sh\necho new\n");
  source.write("settings.json", R"({"api_key":""})");
  source.write("www/index.html", "<html>new</html>");

  test::DirWatcher watch(bin);
  // The archive's settings are dropped in favour of the user's, both archived programs get a .bak
  // and a .trial, and launch.sh is expected at 0755 though it was written with no mode.
  ASSERT_EQ(install(serve("/release.zip", make_zip())), InstallResult::installed());
  expect_never_gone(watch);
  EXPECT_EQ(read_file(app + "/settings.json"), R"({"api_key":"users own"})");
  EXPECT_EQ(read_file(bin + "/zanli-ai-native64"), program);
  EXPECT_EQ(read_file(bin + "/zanli-ai-native32"), "new 32");
  EXPECT_EQ(read_file(bin + "/zanli-ai-native64.bak"), "old 64");
  EXPECT_EQ(read_file(bin + "/zanli-ai-native32.bak"), "old 32");
  EXPECT_TRUE(file_exists(bin + "/zanli-ai-native64.trial"));
  EXPECT_TRUE(file_exists(bin + "/zanli-ai-native32.trial"));
  // A program the archive does not bring stays as it is.
  EXPECT_EQ(read_file(bin + "/zanli-ai-native"), "old generic");
  EXPECT_FALSE(file_exists(bin + "/zanli-ai-native.bak"));
  EXPECT_EQ(read_file(app + "/launch.sh"), "#!/bin/sh\necho new\n");
  EXPECT_EQ(read_file(app + "/www/index.html"), "<html>new</html>");
  EXPECT_EQ(mode_of(bin + "/zanli-ai-native64"), 0755u);
  EXPECT_EQ(mode_of(app + "/launch.sh"), 0755u);
  EXPECT_FALSE(file_exists(app + "/zanli-ai-update.zip"));
  // Neither the downloaded archive nor the staging folder may stay behind.
  EXPECT_FALSE(file_exists(app + "/.zanli-ai-update-staging"));
  EXPECT_TRUE(file_exists(app + "/version.json"));
  EXPECT_EQ(read_file(marker()), "1");
}

TEST_F(ArchiveInstallTest, ArchiveSettingsUsedWhenTheUserHasNone) {
  fs::remove(app + "/settings.json");
  source.write("bin/zanli-ai-native64", payload(MIN_UPDATE_BYTES, 's'));
  source.write("settings.json", R"({"api_key":""})");
  ASSERT_EQ(install(serve("/r.zip", make_zip())), InstallResult::installed());
  // With no user settings, the archive's settings.json is installed.
  EXPECT_EQ(read_file(app + "/settings.json"), R"({"api_key":""})");
}

TEST_F(ArchiveInstallTest, ArchiveWithoutProgramsKeepsTheInstalledOnes) {
  source.write("www/big.bin", payload(MIN_UPDATE_BYTES, 'w'));
  ASSERT_EQ(install(serve("/r.zip", make_zip())), InstallResult::installed());
  // An archive with no program names leaves every installed program as it was, but still lays down
  // its other files.
  EXPECT_EQ(read_file(bin + "/zanli-ai-native64"), "old 64");
  EXPECT_EQ(read_file(bin + "/zanli-ai-native"), "old generic");
  EXPECT_TRUE(file_exists(app + "/www/big.bin"));
}

TEST_F(ArchiveInstallTest, ArchiveThatFailsToUnpackLeavesProgramsInPlace) {
  const auto before = snapshot(app);
  // Large enough and with the right digest, but not a ZIP archive.
  EXPECT_EQ(install(serve("/r.zip", payload(MIN_UPDATE_BYTES, 'x'))),
            InstallResult::failure("Archive extraction failed"));
  // Failing to unpack leaves the whole folder unchanged and writes no restart marker.
  EXPECT_EQ(snapshot(app), before);
  EXPECT_FALSE(file_exists(marker()));
}

TEST_F(ArchiveInstallTest, MissingUnzipIsAStartError) {
  // A PATH with curl but without unzip.
  source.write("bin/zanli-ai-native64", payload(MIN_UPDATE_BYTES, 'n'));
  // The archive is built while zip is still on PATH; only then is PATH cut down to curl.
  const auto manifest = serve("/r.zip", make_zip());
  test::TempDir tools;
  fs::create_symlink("/usr/bin/curl", tools.file("curl"));
  env.set("PATH", tools.path());
  const auto before = snapshot(app);
  EXPECT_EQ(install(manifest),
            InstallResult::failure("Unzip failed: No such file or directory (os error 2)"));
  auto after = snapshot(app);
  after.erase("zanli-ai-update.zip");  // the archive stays for a look; the next try deletes it
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace zanli

namespace zanli {
namespace {

// A server that sends more than the manifest announced, whether or not it says so up front:
// the download stops at the stated size plus 1 MiB, and what it wrote does not stay on the card.
TEST_F(UpdateInstallTest, ADownloadPastTheStatedSizeIsStoppedAndDeleted) {
  // 3 << 20 is 3,145,728 bytes, while size_mb 0.5 allows 524,288 plus 1,048,576 bytes, that is
  // 1,572,864, the number the log must name.
  const std::string big = payload(3 << 20, 'B');
  for (const bool announced : {true, false}) {
    SCOPED_TRACE(announced);
    // Each pass compares against a snapshot taken in that same pass.
    const auto before = snapshot(app);
    ScriptedResponse r;
    r.body = big;
    r.content_type = "application/octet-stream";
    r.unannounced_length = !announced;
    server.on("/big", r);
    OtaManifest m;
    m.version = "1.3.0";
    m.download_url = server.base_url() + "/big";
    m.sha256 = sha256_hex(big);
    m.size_mb = 0.5f;
    // Only ok is checked, since the message is looked for in the log.
    EXPECT_FALSE(install(m).ok);
    EXPECT_EQ(snapshot(app), before);
    EXPECT_NE(last_output.find("larger than 1572864 bytes: stopped"), std::string::npos)
        << last_output;
    EXPECT_FALSE(file_exists(marker()));
  }
}

}  // namespace
}  // namespace zanli

namespace zanli {
namespace {

// The card fills up or turns read-only after the download reached it: the backups of the old
// programs or the new program's trial marker cannot be written. Without them a new program that
// fails at start could not be put back, so nothing may be replaced and the install must fail.
struct CardFault {
  const char* name;
  const char* step;  // the install step after which the card goes bad
  const char* how;   // "blocks", "inodes" or "read-only"
  bool archive;
};

void PrintTo(const CardFault& c, std::ostream* out) {
  *out << c.name;
}

// The step hook is handed only the step name, so the card and the fault reach spoil_card through
// these globals; null means no spoiling.
const test::SmallCard* failing_card = nullptr;
const CardFault* card_fault = nullptr;

void spoil_card(std::string_view step) {
  // Acts only at the one step named by the fault, and only while a card is set.
  if (!failing_card || step != card_fault->step) return;
  const std::string how = card_fault->how;
  if (how == "blocks") failing_card->fill_blocks();
  if (how == "inodes") failing_card->fill_inodes();
  if (how == "read-only") failing_card->make_read_only();
}

class FullCardInstall : public testing::TestWithParam<CardFault> {
 protected:
  // Clearing the hook and the card keeps later tests from being spoiled.
  void TearDown() override {
    set_install_step_hook(nullptr);
    failing_card = nullptr;
  }
};

TEST_P(FullCardInstall, LeavesTheOldProgramsAndFails) {
  const CardFault& fault = GetParam();
  IsolatedEnvironment env;
  const std::string app = env.app().path();
  const std::string bin = app + "/bin";
  // The small card is made on the app folder; if it can't be mounted, the test is skipped rather
  // than failed.
  test::SmallCard card(app);
  if (!card.mounted()) GTEST_SKIP() << "no permission to mount a tmpfs here";
  // Written after mounting, so the old programs live on the card that goes bad.
  for (const char* name : {"zanli-ai-native64", "zanli-ai-native32", "zanli-ai-native"}) {
    env.app().write(std::string("bin/") + name, std::string("old ") + name);
  }
  env.app().write("launch.sh", "#!/bin/sh\necho old\n");

  FakeHttpServer server;
  ScriptedResponse download;
  download.content_type = "application/octet-stream";
  // The archive holds new 64-bit and 32-bit programs and a new launch.sh, none of which may end up
  // applied.
  if (fault.archive) {
    test::TempDir source;
    source.write("bin/zanli-ai-native64", payload(MIN_UPDATE_BYTES, '6'));
    source.write("bin/zanli-ai-native32", payload(MIN_UPDATE_BYTES, '3'));
    source.write("launch.sh", "#!/bin/sh\necho new\n");
    const std::string zip = source.path() + ".zip";
    auto run = run_shell("cd '" + source.path() + "' && zip -q -r -0 '" + zip + "' .");
    ASSERT_TRUE(run.ok() && run->success());
    download.body = read_file(zip).value_or("");
    fs::remove(zip);
  } else {
    download.body = payload(MIN_UPDATE_BYTES, 'n');
  }
  const std::string path = fault.archive ? "/release.zip" : "/zanli-ai-native64";
  server.on(path, download, true);
  OtaManifest manifest;
  manifest.version = "1.3.0";
  manifest.download_url = server.base_url() + path;
  manifest.sha256 = sha256_hex(download.body);

  // The hook is armed only now, so the setup writes above were made on a healthy card.
  failing_card = &card;
  card_fault = &fault;
  set_install_step_hook(spoil_card);
  testing::internal::CaptureStdout();
  const InstallResult result = install_update(manifest);
  testing::internal::GetCapturedStdout();

  // Every fault, whatever its step and kind, must end in the same not-written failure.
  EXPECT_EQ(result, InstallResult::failure(std::string(NOT_WRITTEN_MESSAGE)));
  for (const char* name : {"zanli-ai-native64", "zanli-ai-native32", "zanli-ai-native"}) {
    EXPECT_EQ(read_file(bin + "/" + name), std::string("old ") + name) << name;
    // An old program put on trial could be swapped for its own backup for nothing.
    EXPECT_FALSE(file_exists(bin + "/" + name + ".trial")) << name;
  }
  EXPECT_EQ(read_file(app + "/launch.sh"), "#!/bin/sh\necho old\n");
  // No version record and no restart marker: the install left no trace of success.
  EXPECT_FALSE(file_exists(app + "/version.json"));
  EXPECT_FALSE(file_exists(env.tmp().file("zanli-ai-restart")));
}

// A single program is spoiled after the "verify" step, an archive after "flush unpacked".
INSTANTIATE_TEST_SUITE_P(
    Table, FullCardInstall,
    testing::Values(CardFault{"program_no_blocks", "verify", "blocks", false},
                    CardFault{"program_no_inodes", "verify", "inodes", false},
                    CardFault{"program_read_only", "verify", "read-only", false},
                    // The archive's files are already unpacked on the card; hard links still
                    // make the backups, and only the trial markers find no room.
                    CardFault{"archive_no_blocks", "flush unpacked", "blocks", true},
                    CardFault{"archive_no_inodes", "flush unpacked", "inodes", true},
                    CardFault{"archive_read_only", "flush unpacked", "read-only", true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace zanli
