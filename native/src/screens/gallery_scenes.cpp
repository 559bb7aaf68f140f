/*
 * Builds the named app states that the gallery renders. `prepare_gallery_state` gives a fresh
 * state a frozen clock, default settings, a key and a fixed address. Each scene's lambda then
 * changes only what its picture needs: the screen, messages, focus, update or saved-chat data. The
 * sample data comes from local builders, with one manifest reused by every update scene and a list
 * of ten saved chats for the Chats scenes.
 */
#include "screens/gallery_scenes.h"

#include <chrono>
#include <string>

#include "conversation/fixed_conversations.h"
#include "core/version.h"
#include "names/models.h"
#include "names/provider_name.h"
#include "state/app_state.h"

namespace zanli {

namespace {

// The start of the app and of speech is set this far before the frozen now. Elapsed-time pictures
// such as the dictation timer therefore show the same nonzero 4.321 seconds in every run.
constexpr auto FROZEN_TIME = std::chrono::milliseconds(4321);

OtaManifest sample_update() {
  OtaManifest manifest;
  manifest.version = "1.3.0";
  manifest.name = "ZANLI-AI 1.3.0";
  manifest.changelog =
      "- Faster answers on the Smart Pro\n- Voice dictation in more languages\n\nBug fixes";
  manifest.size_mb = 4.2f;
  return manifest;
}

std::vector<ChatMessage> long_transcript() {
  // A longer answer with a paragraph break, added after the demo exchange.
  std::vector<ChatMessage> messages = demo_conversation();
  messages.push_back({"user", "And what about Super Mario World?"});
  messages.push_back(
      {"assistant",
       "Super Mario World hides the Special Zone: finish all of Star World and take the star "
       "road at the end. Its eight courses are hard, and beating them changes the colours of "
       "the enemies for good.\n\nThere is also a secret exit in almost every ghost house."});
  return messages;
}

// Answers as models write them: markdown of every kind, and emoji.
std::vector<ChatMessage> markdown_answer() {
  // Covers nested bullets, bold and italics, inline code, a quote, a fenced block with a line
  // longer than a bubble, and non-ASCII characters written as UTF-8 byte escapes.
  return {
      {"user", "How do I find the warp whistles, and can you show it as code?"},
      {"assistant",
       "## Warp whistles \xF0\x9F\x8E\xB5\n\n"
       "*   **World 1-3:** crouch on the *white block* for five seconds.\n"
       "    *   You drop **behind** the scenery.\n"
       "*   **World 1 fortress:** fly up past the `???` blocks.\n\n"
       "> Tip: each whistle warps to World 5, 6 or 7.\n\n"
       "```python\n"
       "for world in range(1, 9):\n"
       "    print(f\"Warping to world {world} with the whistle and the ocarina tune\")\n"
       "```\n\n"
       "Have fun! \xF0\x9F\x9A\x80\xE2\x9C\xA8"},
  };
}

std::vector<ChatMessage> emoji_table_answer() {
  // Covers two tables with different column counts, a horizontal rule, a cell much longer than the
  // rest, inline math, a link, a numbered list and a row of escaped characters.
  return {
      {"user", "Compare the consoles for me \xF0\x9F\x98\x8A"},
      {"assistant",
       "Sure! \xF0\x9F\x98\x84 Here they are:\n\n"
       "| Console | Year | Best seller |\n|---|---|---|\n"
       "| NES | 1983 | Super Mario Bros. |\n| SNES | 1990 | Super Mario World |\n\n"
       "---\n\n"
       "| Console | Screen | Battery | Notes |\n|---|---|---|---|\n"
       "| Game Boy | 160 \xC3\x97 144 | 4 \xC3\x97 AA | Green screen, no light, tough as a brick, "
       "and it still runs after thirty years |\n\n"
       "1. Area of a screen: $w \\times h$ pixels\n"
       "2. See [the history page](https://example.com/history) \xF0\x9F\x93\x9A\n\n"
       "\xE2\x9D\xA4\xEF\xB8\x8F \xF0\x9F\x8E\xAE \xF0\x9F\x91\x8D \xF0\x9F\x94\xA5 \xE2\x9C\x85 "
       "\xF0\x9F\x92\xA1"},
  };
}

// A folder of saved conversations as the Chats screen lists it, newest first.
ChatsScreenView saved_chats_list(std::size_t selected) {
  // The titles end in "..." as cut-off first prompts.
  const char* const titles[] = {
      "What are the top 3 hidden secrets in The...",
      "Explain quantum computing simply like I'm...",
      "Translate to Vietnamese: where is the...",
      "Give me pro tips for the final boss",
      "Best order for the Pokemon gyms?",
      "Fix: permission denied when I run my...",
      "Plan a 16-bit RPG adventure for me",
      "Summarize the plot of Chrono Trigger",
      "Which handheld emulators run PSP games?",
      "Tell me a joke about retro consoles",
  };
  ChatsScreenView view;
  view.listed = true;
  view.selected = selected;
  // The day counter falls by one per title, so the list runs newest first. The file name and the
  // date string are both built from it. The entry count 2 * (day % 7) + 2 gives 10 for day 18 and
  // 2 for day 14. It is always even, so the singular "entry" never appears here.
  int day = 18;
  for (const char* title : titles) {
    const std::string d = std::to_string(day);
    view.chats.push_back({"202612" + d + "-140509.jsonl", title, "2026-12-" + d + " 14:05",
                          static_cast<std::size_t>(2 * (day % 7) + 2)});
    --day;
  }
  return view;
}

}  // namespace

void prepare_gallery_state(AppState& state, int width, int height, bool dark) {
  // One hour past the clock's zero, so the instants set 4321 ms earlier still lie after zero. The
  // lambda returns the captured instant, so every `state.now()` in a scene gives the same value.
  const Instant frozen = Instant{} + std::chrono::hours(1);
  state.clock.now = [frozen] { return frozen; };
  state.app_started_at = frozen - FROZEN_TIME;
  state.speech_started_at = frozen - FROZEN_TIME;
  state.width = width;
  state.height = height;
  state.settings = default_settings();
  state.settings.theme = dark ? "dark" : "light";
  // A non-empty key, so most scenes show a configured device. The no-key scenes clear it again.
  state.settings.api_key = "AIzaSyGalleryKey";
  // A fixed address, so the pairing panel's text and code do not depend on the machine.
  state.local_ip = GALLERY_LOCAL_IP;
}

std::vector<GalleryScene> gallery_scenes() {
  return {
      {"chat_empty", [](AppState&) {}},
      {"chat_empty_card_focus", [](AppState& s) { s.starter_focus = 1; }},
      {"chat_empty_update_badge", [](AppState& s) { s.pending_update = sample_update(); }},
      {"chat_transcript", [](AppState& s) { s.messages = long_transcript(); }},
      {"chat_transcript_openai",
       [](AppState& s) {
         s.messages = demo_conversation();
         // Provider and model are changed together, so the dock shows a matching pair.
         s.settings.provider = std::string(provider_field(ProviderName::OpenAi));
         s.settings.model = std::string(DEFAULT_OPENAI_MODEL);
         s.dock_focus = 2;
       }},
      {"chat_answer_markdown", [](AppState& s) { s.messages = markdown_answer(); }},
      {"chat_answer_emoji_table", [](AppState& s) { s.messages = emoji_table_answer(); }},
      {"chat_thinking",
       [](AppState& s) {
         s.messages = demo_conversation();
         s.messages.push_back({"user", "Tell me one more secret."});
         // The conversation ends on a user message with `thinking` set. The update badge is also
         // set, so both show in one frame.
         s.thinking = true;
         s.pending_update = sample_update();
       }},
      {"chat_speaking",
       [](AppState& s) {
         s.messages = mock_conversation();
         // Only the flag on the speech object is set. No audio plays.
         s.speech->speaking_flag = true;
       }},
      {"keyboard_send",
       [](AppState& s) {
         s.screen = Screen::Keyboard;
         s.keyboard = {4, 4, "best boss tactics for zelda"};
       }},
      {"keyboard_placeholder",
       [](AppState& s) {
         s.screen = Screen::Keyboard;
         s.keyboard = {1, 3, ""};
       }},
      {"presets",
       [](AppState& s) {
         s.screen = Screen::Presets;
         s.preset_index = 2;
       }},
      {"settings", [](AppState& s) { s.screen = Screen::Settings; }},
      {"settings_no_key",
       [](AppState& s) {
         s.screen = Screen::Settings;
         s.settings.api_key.clear();
       }},
      {"voice_listening", [](AppState& s) { s.screen = Screen::VoiceDictation; }},
      {"voice_transcribing",
       [](AppState& s) {
         s.screen = Screen::VoiceDictation;
         s.transcribing = true;
       }},
      {"qr_unlinked",
       [](AppState& s) {
         s.screen = Screen::QrLogin;
         s.settings.api_key.clear();
       }},
      {"qr_active", [](AppState& s) { s.screen = Screen::QrLogin; }},
      {"qr_linked",
       [](AppState& s) {
         s.screen = Screen::QrLogin;
         // The frozen clock makes the link time equal to now.
         s.key_linked_at = s.now();
       }},
      {"update_idle", [](AppState& s) { s.screen = Screen::Update; }},
      {"update_checking",
       [](AppState& s) {
         s.screen = Screen::Update;
         s.update_state = UpdateState::checking();
       }},
      {"update_available",
       [](AppState& s) {
         s.screen = Screen::Update;
         // Both the pending update and the state carry the manifest, as they would after a check.
         s.pending_update = sample_update();
         s.update_state = UpdateState::available(sample_update());
       }},
      {"update_up_to_date",
       [](AppState& s) {
         s.screen = Screen::Update;
         s.update_state = UpdateState::up_to_date(std::string(APP_VERSION));
       }},
      {"update_installing",
       [](AppState& s) {
         s.screen = Screen::Update;
         s.update_state = UpdateState::installing();
       }},
      {"update_installed",
       [](AppState& s) {
         s.screen = Screen::Update;
         s.update_state = UpdateState::installed("Update installed successfully!");
       }},
      {"update_failed",
       [](AppState& s) {
         s.screen = Screen::Update;
         s.update_state =
             UpdateState::failed("Update server unreachable. Please check your Wi-Fi connection.");
       }},
      {"chats_list",
       [](AppState& s) {
         s.screen = Screen::Chats;
         s.saved_chats.view = saved_chats_list(1);
         // The first entry's name becomes the open file, so row 0 shows "(open now)" while row 1
         // is selected.
         s.saved_chats.file = s.saved_chats.view.chats[0].name;
       }},
      {"chats_scrolled",
       [](AppState& s) {
         s.screen = Screen::Chats;
         // On a 560-high panel eight rows fit, so `first_chat_row(8, 8)` gives 1: row 0 scrolls
         // out and rows 1 to 8 show.
         s.saved_chats.view = saved_chats_list(8);
       }},
      {"chats_confirm_delete",
       [](AppState& s) {
         s.screen = Screen::Chats;
         s.saved_chats.view = saved_chats_list(2);
         s.saved_chats.view.confirming_delete = true;
       }},
      {"chats_empty",
       [](AppState& s) {
         s.screen = Screen::Chats;
         // Listed with no entries gives "No saved chats yet.". Saving off puts "Saving is off" in
         // the corner in amber.
         s.saved_chats.view.listed = true;
         s.settings.save_chats = false;
       }},
      {"update_available_long_changelog",
       [](AppState& s) {
         s.screen = Screen::Update;
         OtaManifest update = sample_update();
         update.changelog.clear();
         // Ten lines replace the sample changelog, making it longer than the others.
         for (int i = 1; i <= 10; ++i) {
           update.changelog += "- Change number " + std::to_string(i) + " of ten\n";
         }
         s.pending_update = update;
         s.update_state = UpdateState::available(update);
       }},
  };
}

}  // namespace zanli
