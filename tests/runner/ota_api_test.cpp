/*
 * Tests the daemon's over-the-air update: /api/ota/check reads a manifest from the server named by
 * ZANLI_UPDATE_SERVER and reports what it offers, and /api/ota/apply downloads the program the
 * manifest names, checks its SHA-256 and installs it over the programs in the app's bin folder,
 * keeping backups, a trial marker and a restart marker. The OtaApi fixture starts a FakeHttpServer
 * and a daemon aimed at it, seeds both programs with OLD_PROGRAM, scripts manifests and downloads
 * through publish(), and checks through expect_untouched() that a failed apply changed nothing.
 * The remaining tests call the runner functions directly in an IsolatedEnvironment, either with an
 * install-step hook that spoils a small tmpfs card or with a 32-bit console.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

#include "api/ota_api.h"
#include "config/overrides.h"
#include "digest/sha256.h"
#include "install/install_lock.h"
#include "install/install_steps.h"
#include "runner/runner_harness.h"
#include "support/dir_watcher.h"
#include "support/fake_http_server.h"
#include "support/small_card.h"
#include "support/temp_dir.h"

namespace zanli::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The literal is split after "\x7f" because a hex escape takes every hex digit that follows, and
// "E" would otherwise join it; the two programs differ in content so a read shows which one is on
// disk.
const std::string NEW_PROGRAM =
    "\x7f"
    "ELF new program bytes";
const std::string OLD_PROGRAM =
    "\x7f"
    "ELF old program";

// Whole numbers gain ".0" and fractions keep their shortest form ("0.1"), so size_mb is always
// written as a JSON float.
TEST(OtaNumbers, SizeIsAlwaysWrittenAsAFloat) {
  EXPECT_EQ(runner::format_float64(12), "12.0");
  EXPECT_EQ(runner::format_float64(1), "1.0");
  EXPECT_EQ(runner::format_float64(1.5), "1.5");
  EXPECT_EQ(runner::format_float64(0.1), "0.1");
  EXPECT_EQ(runner::format_float64(-3), "-3.0");
}

class OtaApi : public ::testing::Test {
 protected:
  OtaApi() {
    Daemon::Setup setup;
    setup.env = {{"ZANLI_UPDATE_SERVER", server_.base_url()}};
    daemon_ = std::make_unique<Daemon>(setup);
    // program64_ and program_ are the two files an apply replaces, download_ is the temporary name
    // the download uses beside program64_, and marker_ is the restart marker in the tmp folder.
    program64_ = daemon_->app_dir() + "/bin/zanli-ai-native64";
    program_ = daemon_->app_dir() + "/bin/zanli-ai-native";
    download_ = program64_ + ".tmp";
    marker_ = daemon_->tmp_dir() + "/zanli-ai-restart";
    daemon_->root().write("app/bin/zanli-ai-native64", OLD_PROGRAM);
    daemon_->root().write("app/bin/zanli-ai-native", OLD_PROGRAM);
  }

  std::string program_url() const { return server_.base_url() + "/downloads/zanli-ai-native64"; }

  // Both routes are scripted with the trailing true, so repeated applies within one test keep
  // finding them.
  void publish(const std::string& manifest, const std::string& program = NEW_PROGRAM) {
    server_.on("/ota/zanli-ai.json", scripted(200, manifest), true);
    server_.on("/downloads/zanli-ai-native64", scripted(200, program, "application/octet-stream"),
               true);
  }

  // Every apply answer, failures included, must be a 200 with a JSON body; only the body tells
  // success from failure.
  std::string apply() {
    const Reply reply = daemon_->post("/api/ota/apply", "");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), "application/json");
    return reply.body;
  }

  // A failed apply must leave both old programs in place, with no partial download and no restart
  // marker.
  void expect_untouched() {
    EXPECT_EQ(read_text(program64_), OLD_PROGRAM);
    EXPECT_EQ(read_text(program_), OLD_PROGRAM);
    EXPECT_FALSE(fs::exists(download_));
    EXPECT_FALSE(fs::exists(marker_));
  }

  FakeHttpServer server_;
  std::unique_ptr<Daemon> daemon_;
  std::string program64_, program_, download_, marker_;
};

TEST_F(OtaApi, CheckReadsTheManifestLeniently) {
  struct Case {
    std::string manifest;
    std::string answer;
  };
  // With current version 1.2.3: a differing version (even a lower one, 1.2.2) makes the update
  // available, a missing version or a top-level array leaves latest at the current one, a
  // non-number size_mb becomes 1.0, a non-string changelog becomes empty, accented and escaped
  // text passes through, and non-JSON is an invalid manifest.
  const std::vector<Case> cases{
      {R"({"version":"1.2.3","changelog":"same","download_url":"u","size_mb":12})",
       R"({"available":false,"changelog":"same","current_version":"1.2.3","download_url":"u","latest_version":"1.2.3","size_mb":12.0})"},
      {R"({"version":"1.2.2","size_mb":"big","changelog":["x"]})",
       R"({"available":true,"changelog":"","current_version":"1.2.3","download_url":"","latest_version":"1.2.2","size_mb":1.0})"},
      {R"({"changelog":"no version","size_mb":2.5})",
       R"({"available":false,"changelog":"no version","current_version":"1.2.3","download_url":"","latest_version":"1.2.3","size_mb":2.5})"},
      {R"([{"version":"2.0.0"}])",
       R"({"available":false,"changelog":"","current_version":"1.2.3","download_url":"","latest_version":"1.2.3","size_mb":1.0})"},
      {R"({"version":"2.0.0","changelog":"Línea \"nueva\"\n"})",
       R"({"available":true,"changelog":"Línea \"nueva\"\n","current_version":"1.2.3","download_url":"","latest_version":"2.0.0","size_mb":1.0})"},
      {"<html><body>502 Bad Gateway</body></html>", R"({"error":"Invalid manifest format"})"},
  };
  for (const auto& c : cases) {
    // GET and POST must give the same answer, and the manifest is scripted again before each
    // request.
    for (const std::string method : {"GET", "POST"}) {
      server_.on("/ota/zanli-ai.json", scripted(200, c.manifest));
      const Reply reply = send_request(daemon_->port(), method, "/api/ota/check");
      EXPECT_EQ(reply.status, 200);
      EXPECT_EQ(reply.header("Content-Type"), "application/json");
      EXPECT_EQ(reply.body, c.answer) << c.manifest;
    }
  }
  // An empty answer counts as unreachable, like no server at all.
  server_.on("/ota/zanli-ai.json", scripted(200, ""));
  EXPECT_EQ(daemon_->get("/api/ota/check").body, R"({"error":"Update server unreachable"})");
}

TEST(OtaApiOffline, AnUnreachableServerIsReported) {
  Daemon daemon;  // the update server is a closed port
  EXPECT_EQ(daemon.get("/api/ota/check").body, R"({"error":"Update server unreachable"})");
  EXPECT_EQ(daemon.post("/api/ota/apply", "").body, R"({"error":"Update server unreachable"})");
}

TEST_F(OtaApi, AVerifiedDownloadReplacesBothProgramsAndLeavesTheMarker) {
  // The digest is given in upper case with surrounding spaces and a newline, so the comparison
  // must trim and ignore case.
  publish(json{{"version", "1.3.0"},
               {"download_url", program_url()},
               {"sha256", "  " +
                              [] {
                                std::string upper = sha256_hex(NEW_PROGRAM);
                                for (char& c : upper) c = static_cast<char>(std::toupper(c));
                                return upper;
                              }() +
                              "\n"}}
              .dump());
  // The watcher records every name that appears in or leaves bin while the apply runs.
  DirWatcher bin(daemon_->app_dir() + "/bin");
  EXPECT_EQ(apply(),
            R"({"success":true,"message":"OTA update applied successfully! Restarting app..."})");
  EXPECT_EQ(read_text(program64_), NEW_PROGRAM);
  EXPECT_EQ(read_text(program_), NEW_PROGRAM);
  EXPECT_FALSE(fs::exists(download_));
  EXPECT_EQ(read_text(marker_), "1");
  for (const auto& path : {program64_, program_}) {
    // Both installed programs must be executable with mode 0755 exactly.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0755)) << path;
    // The previous programs stay as backups; the new 64-bit one is on trial for launch.sh.
    EXPECT_EQ(read_text(path + ".bak"), OLD_PROGRAM) << path;
  }
  EXPECT_TRUE(fs::exists(program64_ + ".trial"));
  // Replaced by renames: the programs' names never left the folder.
  EXPECT_TRUE(bin.names_seen().contains("zanli-ai-native64"));
  const auto gone = bin.names_gone();
  EXPECT_EQ(std::count(gone.begin(), gone.end(), "zanli-ai-native64"), 0);
  EXPECT_EQ(std::count(gone.begin(), gone.end(), "zanli-ai-native"), 0);
}

TEST_F(OtaApi, WhileTheAppInstallsTheApplyIsBusyAndChangesNothing) {
  publish(json{
      {"version", "1.3.0"}, {"download_url", program_url()}, {"sha256", sha256_hex(NEW_PROGRAM)}}
              .dump());
  // The test takes the install lock itself, the way the app's own install would, before asking for
  // an apply.
  const InstallLock app_install(daemon_->app_dir());  // the app's install holds it
  ASSERT_FALSE(app_install.busy());
  EXPECT_EQ(apply(), R"({"error":"An update is already being installed"})");
  expect_untouched();
  // The lock is checked before the download, so the program's URL is never requested.
  for (const auto& request : server_.requests())
    EXPECT_NE(request.path(), "/downloads/zanli-ai-native64");
}

TEST_F(OtaApi, OnlyAVerifiedDownloadIsInstalled) {
  const std::string good = sha256_hex(NEW_PROGRAM);
  // These manifests give a wrong digest, none, a blank one, a null one, and the right digest for a
  // URL whose content is not NEW_PROGRAM; each must fail verification.
  const std::vector<json> manifests{
      {{"version", "1.3.0"}, {"download_url", program_url()}, {"sha256", sha256_hex("other")}},
      {{"version", "1.3.0"}, {"download_url", program_url()}},
      {{"version", "1.3.0"}, {"download_url", program_url()}, {"sha256", "  "}},
      {{"version", "1.3.0"}, {"download_url", program_url()}, {"sha256", nullptr}},
      {{"version", "1.3.0"}, {"download_url", server_.base_url() + "/other"}, {"sha256", good}},
  };
  for (const auto& manifest : manifests) {
    publish(manifest.dump());
    EXPECT_EQ(apply(), R"({"error":"Update could not be verified"})") << manifest;
    expect_untouched();
  }
  // A stale partial download from an earlier attempt goes too.
  daemon_->root().write("app/bin/zanli-ai-native64.tmp", "partial");
  publish(manifests[1].dump());
  apply();
  expect_untouched();
}

TEST_F(OtaApi, AFailedDownloadOrBadManifestInstallsNothing) {
  // The manifest has no version, yet the apply still downloads; the two-character digest cannot
  // match whatever arrives.
  server_.on("/ota/zanli-ai.json",
             scripted(200, json{{"download_url", program_url()}, {"sha256", "ab"}}.dump()));
  // No program on the server: curl without --fail stores the error page, which cannot match.
  EXPECT_EQ(apply(), R"({"error":"Update could not be verified"})");
  expect_untouched();

  // Non-JSON text is reported as an invalid manifest before any download is tried.
  server_.on("/ota/zanli-ai.json", scripted(200, "<html>"), true);
  EXPECT_EQ(apply(), R"({"error":"Invalid manifest format"})");
  expect_untouched();
}

TEST(OtaApiOffline, ADownloadThatCannotBeWrittenFails) {
  FakeHttpServer server;
  Daemon::Setup setup;
  setup.env = {{"ZANLI_UPDATE_SERVER", server.base_url()}};
  Daemon daemon(setup);
  // Removing bin leaves the download nowhere to be written, so the apply fails before verification
  // and writes no restart marker.
  fs::remove_all(daemon.app_dir() + "/bin");  // nowhere to put the download
  server.on("/ota/zanli-ai.json",
            scripted(200, json{{"download_url", server.base_url() + "/downloads/zanli-ai-native64"},
                               {"sha256", sha256_hex(NEW_PROGRAM)}}
                              .dump()));
  server.on("/downloads/", scripted(200, NEW_PROGRAM));
  EXPECT_EQ(daemon.post("/api/ota/apply", "").body,
            R"({"error":"Failed to download update binary"})");
  EXPECT_FALSE(fs::exists(daemon.tmp_dir() + "/zanli-ai-restart"));
}

TEST(OtaLimits, DownloadLimitAndRedirectRule) {
  LenientManifest manifest;
  // With no size the limit is 64 MiB; a size of 3.5 gives 3.5 MiB plus 1 MiB, i.e. 4718592 bytes;
  // a negative size leaves only the 1 MiB margin; a huge size is capped below 4 GiB.
  EXPECT_EQ(runner::download_limit_bytes(manifest), 64u << 20);  // no size named
  manifest.size_mb = 3.5;
  EXPECT_EQ(runner::download_limit_bytes(manifest), (3u << 20) + (1u << 19) + (1u << 20));
  manifest.size_mb = -5;
  EXPECT_EQ(runner::download_limit_bytes(manifest), 1u << 20);
  manifest.size_mb = 1e300;
  EXPECT_LT(runner::download_limit_bytes(manifest), 4ull << 30);

  using Options = std::vector<std::string>;
  // An https update server, whatever the case of its scheme, restricts curl's redirects to https;
  // a plain http one gets no redirect option.
  EXPECT_EQ(runner::redirect_options("https://updates.example/ota"),
            (Options{"--proto-redir", "=https"}));
  EXPECT_EQ(runner::redirect_options("HTTPS://updates.example/ota"),
            (Options{"--proto-redir", "=https"}));
  EXPECT_EQ(runner::redirect_options("http://127.0.0.1:8000/ota"), Options{});
}

TEST_F(OtaApi, AnOversizedManifestIsNotRead) {
  // The 70000-character changelog pushes the manifest past 64 KiB, so both check and apply refuse
  // it without parsing.
  const std::string padded =
      json{{"version", "2.0.0"}, {"changelog", std::string(70000, 'x')}}.dump();
  server_.on("/ota/zanli-ai.json", scripted(200, padded), true);
  EXPECT_EQ(daemon_->get("/api/ota/check").body, R"({"error":"Invalid manifest format"})");
  EXPECT_EQ(apply(), R"({"error":"Invalid manifest format"})");
  expect_untouched();
  EXPECT_NE(daemon_->program().output().find("[OTA] Update manifest longer than 64 KiB"),
            std::string::npos);
}

// A server that sends more than the manifest announced, with or without saying so up front:
// the download stops at the manifest's size plus 1 MiB and nothing is installed.
TEST_F(OtaApi, ADownloadStopsAtTheManifestsSizePlusOneMebibyte) {
  // The program is 3 MiB against a manifest size of 0.5, so the limit of 1.5 MiB stops it; the
  // digest matches, so only the limit can cause the failure.
  const std::string big(3 << 20, 'B');
  for (const bool announced : {true, false}) {
    ScriptedResponse program = scripted(200, big, "application/octet-stream");
    // Without an announced length the server gives no Content-Length, so the limit has to apply
    // while reading rather than from the header alone.
    program.unannounced_length = !announced;
    server_.on("/ota/zanli-ai.json", scripted(200, json{{"version", "1.3.0"},
                                                        {"size_mb", 0.5},
                                                        {"download_url", program_url()},
                                                        {"sha256", sha256_hex(big)}}
                                                       .dump()));
    server_.on("/downloads/zanli-ai-native64", program);
    EXPECT_EQ(apply(), R"({"error":"Failed to download update binary"})") << announced;
    EXPECT_EQ(read_text(program64_), OLD_PROGRAM);
    EXPECT_EQ(read_text(program_), OLD_PROGRAM);
    EXPECT_FALSE(fs::exists(marker_));
    // A stopped download leaves nothing on the card, announced or not.
    EXPECT_FALSE(fs::exists(download_)) << announced;
  }
  EXPECT_NE(daemon_->program().output().find("[OTA] Update download larger than"),
            std::string::npos);
}

}  // namespace
}  // namespace zanli::test

namespace zanli::test {
namespace {

// The card fills up or turns read-only once the download is on it: the backup of the old
// program or the new one's trial marker cannot be written, so nothing may be replaced.
const SmallCard* failing_card = nullptr;
std::string card_fault;

void spoil_card(std::string_view step) {
  // Only the "verify" step acts, i.e. after the download has been checked and before backups and
  // the trial marker are written; with no card set it does nothing.
  if (!failing_card || step != "verify") return;
  if (card_fault == "blocks") failing_card->fill_blocks();
  if (card_fault == "inodes") failing_card->fill_inodes();
  if (card_fault == "read-only") failing_card->make_read_only();
}

TEST(OtaApiOnAFullCard, TheOldProgramsStayAndTheApplyFails) {
  // Each fault gets a fresh environment and card, and SCOPED_TRACE names the fault in any failure.
  for (const std::string fault : {"blocks", "inodes", "read-only"}) {
    SCOPED_TRACE(fault);
    IsolatedEnvironment env;
    SmallCard card(env.app().path());
    // Mounting the small tmpfs needs privileges; without them the test is skipped.
    if (!card.mounted()) GTEST_SKIP() << "no permission to mount a tmpfs here";
    const std::string bin = env.app().path() + "/bin/";
    env.app().write("bin/zanli-ai-native64", OLD_PROGRAM);
    env.app().write("bin/zanli-ai-native", OLD_PROGRAM);
    FakeHttpServer server;
    env.set("ZANLI_UPDATE_SERVER", server.base_url());
    server.on("/ota/zanli-ai.json", scripted(200, json{{"version", "1.3.0"},
                                                       {"download_url", update_program_url()},
                                                       {"sha256", sha256_hex(NEW_PROGRAM)}}
                                                      .dump()));
    server.on("/downloads/zanli-ai-native64",
              scripted(200, NEW_PROGRAM, "application/octet-stream"));

    // The globals are set before the hook is installed, so spoil_card never runs with a stale card
    // or fault.
    failing_card = &card;
    card_fault = fault;
    set_install_step_hook(spoil_card);
    // Stdout is captured only to keep the apply's log out of the test output.
    testing::internal::CaptureStdout();
    const auto answer = runner::answer_ota_apply();
    testing::internal::GetCapturedStdout();
    // The hook and the pointer are cleared before card goes out of scope at the end of the
    // iteration, so no later install step can reach a destroyed card.
    set_install_step_hook(nullptr);
    failing_card = nullptr;

    EXPECT_EQ(answer.body, R"({"error":"Card full or read-only; update not installed"})");
    EXPECT_EQ(read_text(bin + "zanli-ai-native64"), OLD_PROGRAM);
    EXPECT_EQ(read_text(bin + "zanli-ai-native"), OLD_PROGRAM);
    // Neither a trial marker nor a restart marker may be left behind when the card fails.
    EXPECT_FALSE(fs::exists(bin + "zanli-ai-native64.trial"));
    EXPECT_FALSE(fs::exists(env.tmp().file("zanli-ai-restart")));
  }
}

}  // namespace
}  // namespace zanli::test

namespace zanli::test {
namespace {

// On a console running a 32-bit kernel, launch.sh starts zanli-ai-native32: that is the program
// an apply must replace, and a release that has none is not offered there.
TEST(OtaApiOn32BitKernel, InstallsThe32BitProgramOrRefuses) {
  IsolatedEnvironment env;
  FakeHttpServer server;
  env.set("ZANLI_UPDATE_SERVER", server.base_url());
  const std::string bin = env.app().path() + "/bin/";
  env.app().write("bin/zanli-ai-native64", OLD_PROGRAM);
  env.app().write("bin/zanli-ai-native32", OLD_PROGRAM);
  const std::string new32 = NEW_PROGRAM + " for 32-bit ARM";
  server.on("/downloads/zanli-ai-native64", scripted(200, NEW_PROGRAM, "application/octet-stream"),
            true);
  server.on("/downloads/zanli-ai-native32", scripted(200, new32, "application/octet-stream"), true);
  json manifest{{"version", "1.3.0"},
                {"download_url", update_program_url()},
                {"sha256", sha256_hex(NEW_PROGRAM)}};
  // Each call scripts the manifest before check and again before apply, then parses the check
  // answer and returns the apply body as text.
  const auto answers = [&](ProgramWidth width) {
    server.on("/ota/zanli-ai.json", scripted(200, manifest.dump()));
    testing::internal::CaptureStdout();
    const std::string check = runner::answer_ota_check(width).body;
    server.on("/ota/zanli-ai.json", scripted(200, manifest.dump()));
    const std::string apply = runner::answer_ota_apply(width).body;
    testing::internal::GetCapturedStdout();
    return std::pair{json::parse(check), apply};
  };

  // Today's manifest: the 64-bit program only.
  auto [check, apply] = answers(ProgramWidth::Bits32);
  EXPECT_EQ(check.at("available"), false);
  EXPECT_EQ(apply, R"({"error":"Update has no program for this console"})");
  EXPECT_EQ(read_text(bin + "zanli-ai-native32"), OLD_PROGRAM);
  EXPECT_EQ(read_text(bin + "zanli-ai-native64"), OLD_PROGRAM);
  EXPECT_FALSE(fs::exists(env.tmp().file("zanli-ai-restart")));

  // A "programs" entry keyed "32" carries its own URL, size and digest, and these replace the
  // top-level ones for a 32-bit console.
  manifest["programs"] = {{"32",
                           {{"download_url", update_program_url("zanli-ai-native32")},
                            {"size_mb", 0.5},
                            {"sha256", sha256_hex(new32)}}}};
  std::tie(check, apply) = answers(ProgramWidth::Bits32);
  EXPECT_EQ(check.at("available"), true);
  EXPECT_EQ(check.at("download_url"), update_program_url("zanli-ai-native32"));
  EXPECT_EQ(check.at("size_mb"), 0.5);
  EXPECT_EQ(apply,
            R"({"success":true,"message":"OTA update applied successfully! Restarting app..."})");
  // The 32-bit program and the generic one both receive new32 and the trial marker goes on the
  // 32-bit name, while the 64-bit program keeps its old content.
  EXPECT_EQ(read_text(bin + "zanli-ai-native32"), new32);
  EXPECT_EQ(read_text(bin + "zanli-ai-native"), new32);
  EXPECT_TRUE(fs::exists(bin + "zanli-ai-native32.trial"));
  EXPECT_EQ(read_text(bin + "zanli-ai-native64"), OLD_PROGRAM);
  EXPECT_EQ(read_text(env.tmp().file("zanli-ai-restart")), "1");
}

}  // namespace
}  // namespace zanli::test
