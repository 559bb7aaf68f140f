#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "saved_chats/chat_library.h"
#include "saved_chats/chat_writer.h"

namespace zanli {

// What the Chats screen shows.
struct ChatsScreenView {
  std::vector<ChatSummary> chats;  // newest first
  bool listed = false;             // false until the folder's list came back
  std::size_t selected = 0;
  bool confirming_delete = false;
  std::optional<std::string> opening;  // asked to open; the screen waits for it

  bool operator==(const ChatsScreenView&) const = default;
};

// The conversation's place on the card. Owned by AppState on the run loop's thread; the
// writer's thread sees only the tasks handed to it.
struct SavedChats {
  std::unique_ptr<ChatWriter> writer;  // none: conversations are not kept (no folder set up)
  std::optional<std::string> file;     // the current conversation's file, once it has one
  std::size_t first_entry = 0;         // index in the transcript of the file's first entry
  std::optional<std::string> newest;   // the newest file name in the folder
  bool failed = false;                 // the card refused a write: nothing more this run
  ChatsScreenView view;
};

}  // namespace zanli
