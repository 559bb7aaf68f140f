#pragma once

// The current conversation kept on the card: each finished entry is handed to the chat writer
// as it is added, a new chat starts a new file, and the Chats screen lists, opens and deletes
// the saved ones. Nothing here waits for the card.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "saved_chats/chat_writer.h"

namespace zanli {

struct AppState;

// Start-up: sets up the writer for `folder` and trims the folder to its limits
// (`before_each_task`: see ChatWriter).
void start_saved_chats(AppState& state, std::string folder,
                       std::function<void()> before_each_task = {});
// Start-up, after the settings: the newest readable conversation becomes the transcript (when
// saving is on), shown from its end.
void restore_last_chat(AppState& state);
// At exit: gives the writer a moment to put the last lines on the card.
void finish_saved_chats(AppState& state);

// The entry at `index` of the transcript has just been added: it goes to the card.
void save_chat_entry(AppState& state, std::size_t index);
// The "user" entry at `index` got no answer: the saved file says so too.
void save_unsent_mark(AppState& state, std::size_t index);

// An empty transcript that will be saved to a new file; the old conversation stays saved.
void start_new_chat(AppState& state);

inline constexpr std::string_view CHATS_NOT_SAVED_NOTE =
    "[!] Could not save this chat: the card is full or read-only. Chats are not saved until the "
    "app restarts.";

// The Chats screen: shown at once with the last list known, then with the folder's list.
void open_chats_screen(AppState& state);
// A on a row: the conversation becomes the transcript once it is read.
void open_selected_chat(AppState& state);
// X confirmed: the file goes; the transcript too when it was the current conversation.
void delete_selected_chat(AppState& state);

void apply_chat_folder_reply(AppState& state, ChatFolderReply reply);

}  // namespace zanli
