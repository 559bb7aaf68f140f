// Which program an update brings to a console: the manifest's "programs" member, the choice by
// the kernel's width, and the install and check on a console running a 32-bit kernel.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "digest/sha256.h"
#include "files/files.h"
#include "install/console_program.h"
#include "manifest/parse_manifest.h"
#include "support/fake_http_server.h"
#include "support/temp_dir.h"
#include "update/update_check.h"
#include "update/update_install.h"

namespace zanli {
namespace {

using test::FakeHttpServer;
using test::IsolatedEnvironment;
using test::ScriptedResponse;

constexpr auto W32 = ProgramWidth::Bits32;
constexpr auto W64 = ProgramWidth::Bits64;

// Matching is case-sensitive: "AARCH64" and the empty name fall to 32-bit, just like the older ARM
// and x86 names.
TEST(ProgramWidth, TheKernelDecidesAsLaunchShDoes) {
  for (const char* machine : {"aarch64", "arm64", "armv8l", "armv8b", "x86_64"}) {
    EXPECT_EQ(program_width_for_machine(machine), W64) << machine;
  }
  for (const char* machine : {"armv7l", "armv6l", "arm", "i686", "", "AARCH64"}) {
    EXPECT_EQ(program_width_for_machine(machine), W32) << machine;
  }
}

// The top-level download fields repeat the "64" entry, while the "32" entry differs in URL, size
// and digest, so each lookup shows which of them it read.
const std::string PROGRAMS_MANIFEST = R"({
  "version": "1.3.0", "name": "n", "changelog": "c",
  "download_url": "https://u.example/downloads/zanli-ai-native64", "size_mb": 3.1,
  "sha256": "aa",
  "programs": {
    "64": {"download_url": "https://u.example/downloads/zanli-ai-native64", "size_mb": 3.1,
           "sha256": "aa"},
    "32": {"download_url": "https://u.example/downloads/zanli-ai-native32", "size_mb": 2.5,
           "sha256": "bb"}
  }
})";

// Both readers are held to the same programs map, so the strict path and the lenient path cannot
// drift apart.
TEST(ManifestPrograms, BothReadersTakeThemAndToleratePoorEntries) {
  auto strict = parse_manifest(PROGRAMS_MANIFEST);
  ASSERT_TRUE(strict) << strict.error();
  const auto lenient = read_manifest_leniently(PROGRAMS_MANIFEST);
  ASSERT_TRUE(lenient);
  const OtaManifest* read[] = {&strict.value(), &lenient->manifest};
  for (const OtaManifest* m : read) {
    ASSERT_EQ(m->programs.size(), 2u);
    EXPECT_EQ(m->programs.at("32"),
              (ProgramDownload{"https://u.example/downloads/zanli-ai-native32", 2.5f, "bb"}));
    // The top-level URL is kept as the 64-bit one; programs does not overwrite it.
    EXPECT_EQ(m->download_url, "https://u.example/downloads/zanli-ai-native64");
  }

  // A poor entry is left out; the manifest itself stays as valid as the six fields make it.
  struct Case {
    const char* programs;
    std::size_t kept;
  };
  // A non-object programs member, a non-object entry, a missing or empty download_url and the key
  // "16" each drop the entry. A size or digest of the wrong type does not drop it, as the last
  // case's count of one shows.
  for (const Case& c : std::initializer_list<Case>{
           {R"("programs": null)", 0},
           {R"("programs": ["x"])", 0},
           {R"("programs": {"32": "u"})", 0},
           {R"("programs": {"32": {"sha256": "bb"}})", 0},
           {R"("programs": {"32": {"download_url": ""}})", 0},
           {R"("programs": {"16": {"download_url": "u"}})", 0},
           {R"("programs": {"32": {"download_url": "u", "size_mb": "big", "sha256": 5}})", 1},
       }) {
    // Each case is the four required fields plus the case's programs member, so a rejected entry
    // can only come from programs.
    const std::string text = R"({"version":"1","name":"n","changelog":"c","download_url":"d",)" +
                             std::string(c.programs) + "}";
    auto m = parse_manifest(text);
    ASSERT_TRUE(m) << c.programs;
    EXPECT_EQ(m->programs.size(), c.kept) << c.programs;
    EXPECT_EQ(read_manifest_leniently(text)->manifest.programs.size(), c.kept) << c.programs;
  }
  // Today's manifests, object and array, read as before.
  EXPECT_TRUE(parse_manifest(R"(["1","n","c","d",2,"ee"])")->programs.empty());
}

TEST(UpdateFileFor, EachWidthGetsWhatItStartsOrNothing) {
  OtaManifest single;
  single.download_url = "https://u.example/downloads/zanli-ai-native64";
  single.size_mb = 3;
  single.sha256 = "aa";
  OtaManifest archive = single;
  archive.download_url = "https://u.example/release.zip";
  const OtaManifest both = parse_manifest(PROGRAMS_MANIFEST).value();

  struct Case {
    const char* name;
    // Held by reference: single, archive and both live in this test's scope, which outlasts cases.
    const OtaManifest& manifest;
    ProgramWidth width;
    std::optional<UpdateFile> file;
  };
  // A .zip URL goes to either width with the boolean set and no program name. A lone program URL
  // without programs reaches only the 64-bit kernel. With programs, each width gets its own entry;
  // for example, 32-bit gets native32 at 2.5 with digest bb.
  const std::vector<Case> cases{
      {"single program, 64-bit kernel", single, W64,
       UpdateFile{single.download_url, 3, "aa", false, "zanli-ai-native64"}},
      // Today's manifest names the 64-bit program only: nothing a 32-bit kernel would start.
      {"single program, 32-bit kernel", single, W32, std::nullopt},
      {"archive, 64-bit kernel", archive, W64, UpdateFile{archive.download_url, 3, "aa", true, ""}},
      {"archive, 32-bit kernel", archive, W32, UpdateFile{archive.download_url, 3, "aa", true, ""}},
      {"both programs, 64-bit kernel", both, W64,
       UpdateFile{"https://u.example/downloads/zanli-ai-native64", 3.1f, "aa", false,
                  "zanli-ai-native64"}},
      {"both programs, 32-bit kernel", both, W32,
       UpdateFile{"https://u.example/downloads/zanli-ai-native32", 2.5f, "bb", false,
                  "zanli-ai-native32"}},
  };
  for (const Case& c : cases) EXPECT_EQ(update_file_for(c.manifest, c.width), c.file) << c.name;
}

// A console whose kernel is 32-bit, with an installed app and an update server.
struct ThirtyTwoBitConsole : testing::Test {
  // bin reads env, so env must stay declared above it to be initialised first.
  IsolatedEnvironment env;
  FakeHttpServer server;
  std::string bin = env.app().path() + "/bin";
  // Both programs are exactly MIN_UPDATE_BYTES long, the least the install accepts, and hold
  // different bytes, so each landing place shows which program arrived.
  std::string program32 = std::string(MIN_UPDATE_BYTES, '3');
  std::string program64 = std::string(MIN_UPDATE_BYTES, '6');

  void SetUp() override {
    // Setting it through env means the destructor restores the previous server URL.
    env.set("ZANLI_UPDATE_SERVER", server.base_url());
    env.app().write("bin/zanli-ai-native64", "old 64");
    env.app().write("bin/zanli-ai-native32", "old 32");
    env.app().write("bin/zanli-ai-native", "old generic");
    for (const auto& [name, bytes] :
         {std::pair{"zanli-ai-native64", program64}, std::pair{"zanli-ai-native32", program32}}) {
      ScriptedResponse r;
      r.body = bytes;
      r.content_type = "application/octet-stream";
      server.on(std::string("/downloads/") + name, r, true);
    }
  }

  // Without programs, only the top-level 64-bit URL is named. With programs, both widths get URLs
  // and the digests of the bytes the server really sends, with size 0.
  OtaManifest manifest(bool with_programs) const {
    OtaManifest m;
    m.version = "9.0.0";
    m.download_url = server.base_url() + "/downloads/zanli-ai-native64";
    m.sha256 = sha256_hex(program64);
    if (with_programs) {
      m.programs["64"] = {m.download_url, 0, m.sha256};
      m.programs["32"] = {server.base_url() + "/downloads/zanli-ai-native32", 0,
                          sha256_hex(program32)};
    }
    return m;
  }

  // Stdout is captured only to keep the install log out of the test output; the install is told
  // the kernel is 32-bit.
  InstallResult install(const OtaManifest& m) {
    testing::internal::CaptureStdout();
    auto result = install_update(m, W32);
    testing::internal::GetCapturedStdout();
    return result;
  }
};

// The 32-bit program goes under its own name and the generic one, its old file becomes .bak with a
// .trial marker, the 64-bit program stays, and a restart marker "1" appears.
TEST_F(ThirtyTwoBitConsole, TheInstallPutsThe32BitProgramInPlace) {
  ASSERT_EQ(install(manifest(true)), InstallResult::installed());
  EXPECT_EQ(read_file(bin + "/zanli-ai-native32"), program32);
  EXPECT_EQ(read_file(bin + "/zanli-ai-native"), program32);
  EXPECT_EQ(read_file(bin + "/zanli-ai-native32.bak"), "old 32");
  EXPECT_TRUE(file_exists(bin + "/zanli-ai-native32.trial"));
  EXPECT_EQ(read_file(bin + "/zanli-ai-native64"), "old 64");
  EXPECT_FALSE(file_exists(bin + "/zanli-ai-native64.trial"));
  EXPECT_EQ(read_file(env.tmp().file("zanli-ai-restart")), "1");
}

TEST_F(ThirtyTwoBitConsole, AReleaseWithoutItsProgramIsNeitherOfferedNorInstalled) {
  // With no program for this width, the install fails before the server is asked for anything, and
  // it changes no file.
  EXPECT_EQ(install(manifest(false)), InstallResult::failure(std::string(NO_PROGRAM_MESSAGE)));
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(read_file(bin + "/zanli-ai-native32"), "old 32");
  EXPECT_EQ(read_file(bin + "/zanli-ai-native64"), "old 64");
  EXPECT_FALSE(file_exists(env.tmp().file("zanli-ai-restart")));

  // Serves m as JSON, carrying only the "32" entry of programs when m has any.
  const auto serve_manifest = [&](const OtaManifest& m) {
    std::string text = R"({"version":"9.0.0","name":"n","changelog":"c","download_url":")" +
                       m.download_url + R"(","sha256":")" + *m.sha256 + "\"";
    if (!m.programs.empty()) {
      text += R"(,"programs":{"32":{"download_url":")" + m.programs.at("32").download_url +
              R"(","sha256":")" + *m.programs.at("32").sha256 + "\"}}";
    }
    ScriptedResponse r;
    r.body = text + "}";
    r.content_type = "application/json";
    server.on("/ota/zanli-ai.json", r);
  };
  std::string said;
  const auto check = [&said](ProgramWidth width) {
    testing::internal::CaptureStdout();
    const UpdateCheckResult result = check_for_update(width);
    said = testing::internal::GetCapturedStdout();
    return std::holds_alternative<UpdateAvailable>(result)  ? "available"
           : std::holds_alternative<UpdateUpToDate>(result) ? "up to date"
                                                            : "failed";
  };
  serve_manifest(manifest(false));
  serve_manifest(manifest(false));
  // The same release is up to date for a 32-bit kernel, with a log line naming the missing
  // program, yet available for a 64-bit kernel.
  EXPECT_STREQ(check(W32), "up to date");
  EXPECT_NE(said.find("[OTA] Version 9.0.0 has no program for this console (zanli-ai-native32)"),
            std::string::npos)
      << said;
  EXPECT_STREQ(check(W64), "available") << said;
  // The next check sees the manifest served with programs, and the 32-bit kernel is now offered
  // the release.
  serve_manifest(manifest(true));
  EXPECT_STREQ(check(W32), "available") << said;
}

}  // namespace
}  // namespace zanli
