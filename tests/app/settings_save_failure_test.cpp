// An app change whose save fails: the settings stay as they were, and the transcript says so.
#include <gtest/gtest.h>

#include "actions/shared_actions.h"
#include "loop_fixture.h"
#include "state/settings_hook.h"
#include "support/required_suites.h"
#include "support/small_card.h"
#include "support/temp_dir.h"

namespace zanli::test {
namespace {

TEST_F(LoopTest, AChangeTheCardCannotTakeIsNotKept) {
  for (const std::string how : {"full", "read-only"}) {
    SCOPED_TRACE(how);
    TempDir folder;
    SmallCard card(folder.path(), "size=64k");
    if (!card.mounted()) ZANLI_SKIP_UNLESS_REQUIRED("no permission to mount a tmpfs here");
    state.settings_path = folder.file("settings.json");
    state.settings = default_settings();
    state.settings.voice_output = true;
    ASSERT_TRUE(save_app_settings(state));
    if (how == "full") {
      card.fill_blocks();
    } else {
      ASSERT_TRUE(card.make_read_only());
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
  }
}

}  // namespace
}  // namespace zanli::test
