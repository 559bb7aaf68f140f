#pragma once

// The one thread that touches the folder of saved conversations. The run loop hands it tasks
// and goes on drawing; the thread does them in order (append, delete, list, open) and answers
// through a channel. A slow or failing card therefore never holds up a frame.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "channel/channel.h"
#include "saved_chats/chat_library.h"

namespace zanli {

struct ChatFileTask {
  enum class Kind {
    Append,  // lines to the end of `name`; a missing file is created with `header` first
    Delete,  // removes `name`, then answers with the list
    List,    // answers with the list
    Open,    // answers with the conversation in `name`
    Tidy,    // removes the oldest files beyond the limits
  };
  Kind kind = Kind::List;
  std::string name;
  std::string header;
  std::string lines;
};

// The card refused a write (full, read-only, removed); nothing more is written this run.
struct ChatSaveFailed {
  std::string reason;
};
// Every readable conversation, newest first.
struct ChatList {
  std::vector<ChatSummary> chats;
};
struct ChatOpened {
  std::string name;
  std::optional<LoadedChat> chat;  // none: it could not be read
};
using ChatFolderReply = std::variant<ChatSaveFailed, ChatList, ChatOpened>;

class ChatWriter {
 public:
  // Starts the thread. It is never joined: it ends with the process, after finish().
  // `before_each_task` runs on that thread before every task (tests hold the card up with it).
  ChatWriter(std::string folder, Sender<ChatFolderReply> replies,
             std::function<void()> before_each_task = {});
  ~ChatWriter();
  ChatWriter(const ChatWriter&) = delete;
  ChatWriter& operator=(const ChatWriter&) = delete;

  void submit(ChatFileTask task);
  // Waits at most `limit` until every task handed over is done (at exit, so the last answer
  // reaches the card). True when the queue is empty.
  bool finish(std::chrono::milliseconds limit);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace zanli
