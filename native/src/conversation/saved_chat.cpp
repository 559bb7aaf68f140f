/*
 * Connects the transcript to conversation files on the card through a ChatWriter that runs queued
 * tasks. Each replies on the chat_folder channel, and apply_chat_folder_reply feeds those replies
 * back. start_saved_chats must run before any other call here; until then writer is null and the
 * calls do nothing. saved_chats.file names the file new entries go to, and first_entry is that
 * file's first transcript index. newest holds the latest name in use, so new file names follow it.
 */
#include "conversation/saved_chat.h"

#include <chrono>
#include <ctime>
#include <type_traits>
#include <utility>

#include "conversation/answer_stream.h"
#include "conversation/conversation_state.h"
#include "state/app_state.h"

namespace zanli {

namespace {

// At exit the app waits this long at most for the card.
constexpr std::chrono::milliseconds EXIT_WRITE_LIMIT{3000};

ChatFileTask task(ChatFileTask::Kind kind, std::string name = {}) {
  ChatFileTask t;
  t.kind = kind;
  t.name = std::move(name);
  return t;
}

// Saving needs a writer, no earlier write failure, and the setting switched on.
bool saving(const AppState& state) {
  const SavedChats& saved = state.saved_chats;
  return saved.writer && !saved.failed && state.settings.save_chats;
}

// All stored API keys, which save_chat_entry strips from entry text before writing.
std::vector<std::string> keys_of(const AiSettings& s) {
  return {s.api_key, s.gemini_key, s.openrouter_key, s.openai_key, s.groq_key};
}

void show_conversation(AppState& state, std::string name, std::vector<ChatMessage> messages) {
  // An answer still arriving belongs to the conversation it was asked in.
  stop_answer_stream(state);
  state.messages = std::move(messages);
  state.saved_chats.file = std::move(name);
  state.saved_chats.first_entry = 0;
  state.scroll_offset = 0;  // the newest entry at the bottom, as it was left
}

void apply_list(AppState& state, ChatList list) {
  ChatsScreenView& view = state.saved_chats.view;
  // The row stays on the conversation it was on when the list changes under it.
  std::string selected_name;
  if (view.selected < view.chats.size()) selected_name = view.chats[view.selected].name;
  view.chats = std::move(list.chats);
  view.listed = true;
  // When the previously selected name is missing from the new list, the selection falls back to 0.
  view.selected = 0;
  for (std::size_t i = 0; i < view.chats.size(); ++i) {
    if (view.chats[i].name == selected_name) view.selected = i;
  }
  // newest only moves to a later-sorting name, never back.
  if (!view.chats.empty() && state.saved_chats.newest < view.chats.front().name) {
    state.saved_chats.newest = view.chats.front().name;
  }
}

void apply_opened(AppState& state, ChatOpened opened) {
  ChatsScreenView& view = state.saved_chats.view;
  // A reply for a name other than the pending one is ignored.
  if (view.opening != opened.name) return;  // the user moved on
  view.opening.reset();
  if (!opened.chat) {
    // Not a conversation after all: the list shows what is left.
    if (state.saved_chats.writer) state.saved_chats.writer->submit(task(ChatFileTask::Kind::List));
    return;
  }
  show_conversation(state, std::move(opened.name), std::move(opened.chat->messages));
  // Moves to the chat only when the user is still on the Chats screen.
  if (state.screen == Screen::Chats) state.screen = Screen::Chat;
}

}  // namespace

void start_saved_chats(AppState& state, std::string folder,
                       std::function<void()> before_each_task) {
  SavedChats& saved = state.saved_chats;
  // The last listed name seeds newest, so the first new file name is chosen after it.
  if (const auto files = list_chat_files(folder); files && !files->empty()) {
    saved.newest = files->back().name;
  }
  saved.writer = std::make_unique<ChatWriter>(
      std::move(folder), state.channels.chat_folder.sender(), std::move(before_each_task));
  saved.writer->submit(task(ChatFileTask::Kind::Tidy));
}

void restore_last_chat(AppState& state) {
  if (!state.settings.save_chats || !state.saved_chats.writer) return;
  const std::string folder = chats_folder_path();
  const auto files = list_chat_files(folder);
  if (!files) return;
  // Tries the files from last to first; one that cannot be read is skipped for the one before it.
  for (auto file = files->rbegin(); file != files->rend(); ++file) {
    if (std::optional<LoadedChat> chat = read_chat_file(folder, file->name)) {
      show_conversation(state, file->name, std::move(chat->messages));
      return;
    }
  }
}

void finish_saved_chats(AppState& state) {
  // Waits at most 3 seconds and ignores the outcome.
  if (state.saved_chats.writer) (void)state.saved_chats.writer->finish(EXIT_WRITE_LIMIT);
}

void save_chat_entry(AppState& state, std::size_t index) {
  SavedChats& saved = state.saved_chats;
  if (!saving(state)) {
    // Entries kept out of the file leave a gap; what comes after starts a file of its own.
    if (!state.settings.save_chats) saved.file.reset();
    return;
  }
  if (!saved.file) {
    saved.file = new_chat_file_name(std::time(nullptr), saved.newest);
    saved.newest = saved.file;
    // Records the transcript index this file starts at; save_unsent_mark counts from it.
    saved.first_entry = index;
  }
  ChatFileTask append = task(ChatFileTask::Kind::Append, *saved.file);
  append.header = chat_header_line(
      {utc_time_text(std::time(nullptr)), state.settings.provider, state.settings.model});
  // A copy, so stripping keys never changes what is shown on screen.
  ChatMessage entry = state.messages[index];
  entry.content = without_keys(std::move(entry.content), keys_of(state.settings));
  append.lines = chat_entry_line(entry, std::time(nullptr));
  saved.writer->submit(std::move(append));
}

void save_unsent_mark(AppState& state, std::size_t index) {
  SavedChats& saved = state.saved_chats;
  if (!saving(state) || !saved.file || index < saved.first_entry) return;
  ChatFileTask mark = task(ChatFileTask::Kind::Append, *saved.file);
  // Positions are relative to the file: with first_entry 4, entry 6 is marked as 2.
  mark.lines = chat_unsent_line(index - saved.first_entry);
  saved.writer->submit(std::move(mark));
}

void start_new_chat(AppState& state) {
  stop_answer_stream(state);
  state.messages.clear();
  state.scroll_offset = 0;
  // Dropping the file name makes the next saved entry start a new file.
  state.saved_chats.file.reset();
}

void open_chats_screen(AppState& state) {
  ChatsScreenView& view = state.saved_chats.view;
  view.confirming_delete = false;
  view.opening.reset();
  state.screen = Screen::Chats;
  if (state.saved_chats.writer) {
    state.saved_chats.writer->submit(task(ChatFileTask::Kind::List));
  } else {
    // Without a writer no list reply will come, so the empty list counts as listed at once.
    view.listed = true;
  }
}

void open_selected_chat(AppState& state) {
  ChatsScreenView& view = state.saved_chats.view;
  if (view.selected >= view.chats.size() || !state.saved_chats.writer) return;
  const std::string& name = view.chats[view.selected].name;
  // The selected conversation is already shown, so nothing is read.
  if (name == state.saved_chats.file) {
    state.screen = Screen::Chat;  // already the transcript
    return;
  }
  view.opening = name;
  state.saved_chats.writer->submit(task(ChatFileTask::Kind::Open, name));
}

void delete_selected_chat(AppState& state) {
  ChatsScreenView& view = state.saved_chats.view;
  view.confirming_delete = false;
  if (view.selected >= view.chats.size() || !state.saved_chats.writer) return;
  const std::string name = view.chats[view.selected].name;
  // Deleting the current conversation clears the transcript, so later entries go to a new file and
  // not the deleted one.
  if (name == state.saved_chats.file) start_new_chat(state);
  if (view.opening == name) view.opening.reset();
  view.chats.erase(view.chats.begin() + static_cast<std::ptrdiff_t>(view.selected));
  // Keeps the selection in range: with 3 chats and the last selected, erasing it leaves index 1.
  if (view.selected > 0 && view.selected >= view.chats.size()) --view.selected;
  state.saved_chats.writer->submit(task(ChatFileTask::Kind::Delete, name));
}

void apply_chat_folder_reply(AppState& state, ChatFolderReply reply) {
  std::visit(
      [&state](auto&& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, ChatSaveFailed>) {
          // Only the first failure adds the note; saving then stays off, since saving() checks
          // failed.
          if (state.saved_chats.failed) return;
          state.saved_chats.failed = true;
          append_app_note(state, std::string(CHATS_NOT_SAVED_NOTE));
          state.scroll_offset = 0;
        } else if constexpr (std::is_same_v<R, ChatList>) {
          apply_list(state, std::move(r));
        } else {
          apply_opened(state, std::move(r));
        }
      },
      std::move(reply));
}

}  // namespace zanli
