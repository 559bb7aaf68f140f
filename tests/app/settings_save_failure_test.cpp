// An app change whose save fails: the settings stay as they were, and the transcript says so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "actions/shared_actions.h"
#include "loop_fixture.h"
#include "state/settings_hook.h"
#include "support/temp_dir.h"

namespace zanli::test {
namespace {

TEST_F(LoopTest, AChangeTheCardCannotTakeIsNotKept) {
  for (const std::string how : {"full", "read-only"}) {
    SCOPED_TRACE(how);
    TempDir card;
    if (std::system(
            ("mount -t tmpfs -o size=64k zanli-test '" + card.path() + "' 2>/dev/null").c_str()) !=
        0) {
      GTEST_SKIP() << "no permission to mount a tmpfs here";
    }
    state.settings_path = card.file("settings.json");
    state.settings = default_settings();
    state.settings.voice_output = true;
    ASSERT_TRUE(save_app_settings(state));
    if (how == "full") {
      std::ofstream filler(card.file("filler"), std::ios::binary);
      const std::string block(4096, 'f');
      for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) filler.flush();
    } else {
      ASSERT_EQ(std::system(("mount -o remount,ro '" + card.path() + "'").c_str()), 0);
    }
    const std::size_t entries = state.messages.size();

    toggle_voice_output(state);
    EXPECT_TRUE(state.settings.voice_output);
    ASSERT_EQ(state.messages.size(), entries + 1);
    EXPECT_EQ(state.messages.back().content, SETTINGS_SAVE_FAILED_NOTE);
    // The app's note is shown, never sent to the model as its words.
    EXPECT_EQ(state.messages.back().said(), "");
    EXPECT_NE(read_file(state.settings_path).value_or("").find("\"voice_output\": true"),
              std::string::npos);
    (void)std::system(("umount -l '" + card.path() + "'").c_str());
  }
}

}  // namespace
}  // namespace zanli::test
