/*
 * Runs the make_manifest tool on files in a temporary directory, then reads its output back with
 * the app's own parse_manifest and checks each field against what went in. The three tests cover a
 * single 64-bit program, a 64-bit and 32-bit pair listed by width, and the exit codes for errors:
 * 2 for a usage error and 1 for an input file that does not exist.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/version.h"
#include "digest/sha256.h"
#include "files/files.h"
#include "manifest/parse_manifest.h"
#include "process/run_tool.h"
#include "support/temp_dir.h"

namespace zanli {
namespace {

// Helper tools are looked up in the same directory as the ZANLI_NATIVE_BIN binary.
std::string tool(const std::string& name) {
  return (std::filesystem::path(ZANLI_NATIVE_BIN).parent_path() / name).string();
}

TEST(ManifestTool, WritesWhatTheAppReadsBack) {
  test::TempDir dir;
  // Exactly 3 MiB of content, so the size comes out as 3145728 / 1048576 = 3.0 MB.
  const std::string program = dir.write("zanli-ai-native64", std::string(3 * 1024 * 1024, 'p'));
  // Quotes and non-ASCII text must survive the tool's JSON escaping and the parser. The trailing
  // newline is expected to be dropped.
  const std::string notes = dir.write("CHANGELOG.txt", "- Faster \"chat\"\n- Tiếng Việt\n");
  const std::string out = dir.file("zanli-ai.json");
  auto run =
      run_tool(tool("make_manifest"), {"--name", "ZANLI-AI 1.2.3", "--changelog", notes, "--url",
                                       "https://update.example/downloads/zanli-ai-native64",
                                       "--file", program, "--output", out});
  // An empty run means the tool could not be started at all; success() then checks its exit
  // status, and stderr is printed on failure.
  ASSERT_TRUE(run);
  ASSERT_TRUE(run->success()) << run->stderr_bytes;

  const auto text = read_file(out);
  ASSERT_TRUE(text);
  auto manifest = parse_manifest(*text);
  ASSERT_TRUE(manifest) << manifest.error();
  // No version is passed on the command line, so the tool must supply APP_VERSION itself.
  EXPECT_EQ(manifest->version, APP_VERSION);
  EXPECT_EQ(manifest->name, "ZANLI-AI 1.2.3");
  EXPECT_EQ(manifest->changelog, "- Faster \"chat\"\n- Tiếng Việt");
  EXPECT_EQ(manifest->download_url, "https://update.example/downloads/zanli-ai-native64");
  EXPECT_FLOAT_EQ(manifest->size_mb, 3.0f);
  ASSERT_TRUE(manifest->sha256);
  // The digest is recomputed in this process from the same file, so the tool's hex string must
  // match byte for byte.
  EXPECT_EQ(*manifest->sha256, sha256_file_hex(program));
}

// With the 32-bit program too, both are listed by width; the main download stays the 64-bit
// program, as builds that read only it expect.
TEST(ManifestTool, ListsBothProgramsWhenGivenThe32BitOne) {
  test::TempDir dir;
  const std::string program64 = dir.write("zanli-ai-native64", std::string(2 * 1024 * 1024, '6'));
  const std::string program32 = dir.write("zanli-ai-native32", std::string(1024 * 1024, '3'));
  const std::string out = dir.file("zanli-ai.json");
  auto run = run_tool(
      tool("make_manifest"),
      {"--name", "n", "--changelog", dir.write("c", "x"), "--url",
       "https://u.example/downloads/zanli-ai-native64", "--file", program64, "--url32",
       "https://u.example/downloads/zanli-ai-native32", "--file32", program32, "--output", out});
  ASSERT_TRUE(run);
  ASSERT_TRUE(run->success()) << run->stderr_bytes;
  // value_or("") turns a missing output file into a parse failure instead of dereferencing an
  // empty result.
  auto manifest = parse_manifest(read_file(out).value_or(""));
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->download_url, "https://u.example/downloads/zanli-ai-native64");
  EXPECT_EQ(manifest->sha256, sha256_file_hex(program64));
  // Entries are keyed by width, "64" and "32"; the sizes follow from 2 MiB giving 2.0 and 1 MiB
  // giving 1.0.
  ASSERT_EQ(manifest->programs.size(), 2u);
  EXPECT_EQ(manifest->programs.at("64"),
            (ProgramDownload{"https://u.example/downloads/zanli-ai-native64", 2.0f,
                             sha256_file_hex(program64)}));
  EXPECT_EQ(manifest->programs.at("32"),
            (ProgramDownload{"https://u.example/downloads/zanli-ai-native32", 1.0f,
                             sha256_file_hex(program32)}));

  // One of the pair alone is a usage error.
  auto half = run_tool(tool("make_manifest"), {"--name", "n", "--changelog", dir.file("c"), "--url",
                                               "u", "--file", program64, "--url32", "v"});
  ASSERT_TRUE(half);
  // Exit code 2 marks a usage error, the same code as the bare --name call below.
  EXPECT_EQ(half->exit_code, 2);
}

TEST(ManifestTool, RefusesMissingInputs) {
  test::TempDir dir;
  auto missing_file =
      run_tool(tool("make_manifest"), {"--name", "n", "--changelog", dir.write("c", "x"), "--url",
                                       "u", "--file", dir.file("absent")});
  ASSERT_TRUE(missing_file);
  // An input file that does not exist gives 1, kept apart from the usage code 2.
  EXPECT_EQ(missing_file->exit_code, 1);
  auto usage = run_tool(tool("make_manifest"), {"--name", "n"});
  ASSERT_TRUE(usage);
  EXPECT_EQ(usage->exit_code, 2);
}

}  // namespace
}  // namespace zanli
