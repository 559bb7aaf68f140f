/*
 * Checks voice_folder and voice_file inside an isolated temp dir. Leftover
 * zanli-voice-<pid>-<suffix> folders are planted: one whose pid has ended, expected to be removed,
 * and one for pid 1, expected to stay. The folder handed out must be a 0700 directory in the temp
 * root. The same path must come back while it exists, and a new one once it is removed. Both calls
 * must return nothing when the temp root cannot be made.
 */
#include "voice/voice_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace zanli {
namespace {

pid_t ended_process() {
  // The child exits at once and is reaped, giving a pid that has ended.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(VoiceFolder, IsTheOwnersAloneAndFoldersOfEndedAppsGo) {
  test::IsolatedEnvironment env;
  const std::string ended =
      env.tmp().file("zanli-voice-" + std::to_string(ended_process()) + "-a1");
  const std::string running = env.tmp().file("zanli-voice-1-b2");  // init never ends
  for (const auto& folder : {ended, running}) {
    std::filesystem::create_directories(folder);
    env.tmp().write(std::filesystem::path(folder).filename().string() + "/zanli_voice.wav", "x");
  }

  const auto folder = voice_folder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(std::filesystem::path(*folder).parent_path(), env.tmp().path());
  struct stat status {};
  ASSERT_EQ(::lstat(folder->c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  // Only the owner may read, write or enter the folder.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_EQ(voice_file("zanli_voice.wav"), *folder + "/zanli_voice.wav");
  EXPECT_FALSE(std::filesystem::exists(ended));
  EXPECT_TRUE(std::filesystem::exists(running + "/zanli_voice.wav"));

  // The same folder while it lasts; a new one once it has gone.
  EXPECT_EQ(voice_folder(), folder);
  std::filesystem::remove_all(*folder);
  const auto again = voice_folder();
  ASSERT_TRUE(again);
  // Removing the folder makes the next call create a different one.
  EXPECT_NE(*again, *folder);
  EXPECT_TRUE(std::filesystem::is_directory(*again));
}

TEST(VoiceFolder, NoneWhereNoneCanBeMade) {
  test::IsolatedEnvironment env;
  // The parent "missing" does not exist, so no voice folder can be made under it.
  env.set("ZANLI_TMP_DIR", env.tmp().file("missing/deeper"));
  EXPECT_EQ(voice_folder(), std::nullopt);
  EXPECT_EQ(voice_file("zanli_voice.wav"), "");
}

}  // namespace
}  // namespace zanli
