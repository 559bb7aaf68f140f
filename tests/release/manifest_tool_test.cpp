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

std::string tool(const std::string& name) {
  return (std::filesystem::path(ZANLI_NATIVE_BIN).parent_path() / name).string();
}

TEST(ManifestTool, WritesWhatTheAppReadsBack) {
  test::TempDir dir;
  const std::string program = dir.write("zanli-ai-native64", std::string(3 * 1024 * 1024, 'p'));
  const std::string notes = dir.write("CHANGELOG.txt", "- Faster \"chat\"\n- Tiếng Việt\n");
  const std::string out = dir.file("zanli-ai.json");
  auto run =
      run_tool(tool("make_manifest"), {"--name", "ZANLI-AI 1.2.3", "--changelog", notes, "--url",
                                       "https://update.example/downloads/zanli-ai-native64",
                                       "--file", program, "--output", out});
  ASSERT_TRUE(run);
  ASSERT_TRUE(run->success()) << run->stderr_bytes;

  const auto text = read_file(out);
  ASSERT_TRUE(text);
  auto manifest = parse_manifest(*text);
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version, APP_VERSION);
  EXPECT_EQ(manifest->name, "ZANLI-AI 1.2.3");
  EXPECT_EQ(manifest->changelog, "- Faster \"chat\"\n- Tiếng Việt");
  EXPECT_EQ(manifest->download_url, "https://update.example/downloads/zanli-ai-native64");
  EXPECT_FLOAT_EQ(manifest->size_mb, 3.0f);
  ASSERT_TRUE(manifest->sha256);
  EXPECT_EQ(*manifest->sha256, sha256_file_hex(program));
}

TEST(ManifestTool, RefusesMissingInputs) {
  test::TempDir dir;
  auto missing_file =
      run_tool(tool("make_manifest"), {"--name", "n", "--changelog", dir.write("c", "x"), "--url",
                                       "u", "--file", dir.file("absent")});
  ASSERT_TRUE(missing_file);
  EXPECT_EQ(missing_file->exit_code, 1);
  auto usage = run_tool(tool("make_manifest"), {"--name", "n"});
  ASSERT_TRUE(usage);
  EXPECT_EQ(usage->exit_code, 2);
}

}  // namespace
}  // namespace zanli
