#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/shared_files.h"
#include "files/files.h"
#include "support/temp_dir.h"

namespace zanli {
namespace {

// /tmp is shared: a link another user planted under the marker's name must not make the app
// write "1" into whatever it points at.
TEST(RestartMarker, APlantedLinkIsReplacedNotFollowed) {
  test::IsolatedEnvironment env;
  test::TempDir elsewhere;
  const std::string victim = elsewhere.write("victim.txt", "keep");
  const std::string marker = env.tmp().file("zanli-ai-restart");
  std::filesystem::create_symlink(victim, marker);
  write_restart_marker();
  EXPECT_EQ(read_file(victim).value_or(""), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(marker));
  EXPECT_EQ(read_file(marker).value_or(""), "1");
}

}  // namespace
}  // namespace zanli
