#include "saved_chats/chat_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "files/files.h"

namespace zanli {

struct ChatWriter::Shared {
  std::mutex mutex;  // guards the queue and `busy` only
  std::condition_variable changed;
  std::deque<ChatFileTask> tasks;
  bool busy = false;
  bool closing = false;
};

namespace {

// Summaries of files already read, by name, size and time, so that opening the list again
// reads only the files that changed since.
struct ListCache {
  struct Seen {
    std::uint64_t bytes = 0;
    std::int64_t modified_ns = 0;
    std::optional<ChatSummary> summary;  // none: not a conversation (said once)
  };
  std::map<std::string, Seen> files;
};

// The state of the writing thread; nobody else sees it.
struct Worker {
  std::string folder;
  Sender<ChatFolderReply> replies;
  bool failed = false;
  std::map<std::string, bool> checked_ends;  // files whose last byte was looked at this run
  ListCache cache;

  std::string path(const std::string& name) const { return folder + "/" + name; }

  static bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::write(fd, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Whether the file ends with a line feed: a line cut off by a power cut is ended before the
  // next one is added, so it stays one unreadable line and takes no good line with it.
  static bool ends_with_line_feed(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size == 0) return true;
    char last = '\n';
    return ::pread(fd, &last, 1, info.st_size - 1) == 1 && last == '\n';
  }

  void fail(const std::string& reason) {
    if (failed) return;
    failed = true;
    std::printf("[Chats] Could not save the chat (%s); chats are not saved until a restart.\n",
                reason.c_str());
    std::fflush(stdout);
    replies.send(ChatSaveFailed{reason});
  }

  void append(const ChatFileTask& task) {
    if (failed) return;
    std::string data;
    bool created = false;
    // Non-blocking: a FIFO planted under the name would otherwise hold the thread for good.
    int fd =
        ::open(path(task.name).c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
      ::close(fd);
      fail("not a regular file");
      return;
    }
    if (fd < 0 && errno == ENOENT) {
      if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        fail(std::strerror(errno));
        return;
      }
      fd = ::open(path(task.name).c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      created = fd >= 0;
      data = task.header;
    } else if (fd >= 0 && !checked_ends[task.name] && !ends_with_line_feed(fd)) {
      data.push_back('\n');
    }
    if (fd < 0) {
      fail(std::strerror(errno));
      return;
    }
    checked_ends[task.name] = true;
    data += task.lines;
    // One write for the whole entry, then down to the card before the next one.
    const bool written = write_all(fd, data) && ::fdatasync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!written) {
      fail(std::strerror(error));
      return;
    }
    // A new name is in the folder's own data; without this a power cut could lose the file.
    if (created) (void)flush_path(folder);
    tidy(task.name);
  }

  void tidy(const std::string& keep) {
    const auto files = list_chat_files(folder);
    if (!files) return;
    bool removed = false;
    for (const std::string& name : chats_over_limits(*files, keep)) {
      removed |= ::unlink(path(name).c_str()) == 0;
    }
    if (removed) (void)flush_path(folder);
  }

  void remove(const std::string& name) {
    if (::unlink(path(name).c_str()) == 0) (void)flush_path(folder);
    list();
  }

  void list() {
    std::vector<ChatSummary> chats;
    const auto files = list_chat_files(folder);
    std::map<std::string, ListCache::Seen> seen;
    if (files) {
      for (const ChatFileEntry& file : *files) {
        auto cached = cache.files.find(file.name);
        if (cached != cache.files.end() && cached->second.bytes == file.bytes &&
            cached->second.modified_ns == file.modified_ns) {
          seen[file.name] = std::move(cached->second);
        } else {
          std::optional<LoadedChat> chat = read_chat_file(folder, file.name);
          seen[file.name] = {file.bytes, file.modified_ns,
                             chat ? std::optional(summarize_chat(file.name, *chat)) : std::nullopt};
        }
        if (seen[file.name].summary) chats.push_back(*seen[file.name].summary);
      }
    }
    cache.files = std::move(seen);
    std::reverse(chats.begin(), chats.end());
    replies.send(ChatList{std::move(chats)});
  }

  void run(const ChatFileTask& task) {
    switch (task.kind) {
      case ChatFileTask::Kind::Append:
        append(task);
        break;
      case ChatFileTask::Kind::Delete:
        remove(task.name);
        break;
      case ChatFileTask::Kind::List:
        list();
        break;
      case ChatFileTask::Kind::Open:
        replies.send(ChatOpened{task.name, read_chat_file(folder, task.name)});
        break;
      case ChatFileTask::Kind::Tidy:
        tidy({});
        break;
    }
  }
};

}  // namespace

ChatWriter::ChatWriter(std::string folder, Sender<ChatFolderReply> replies,
                       std::function<void()> before_each_task)
    : shared_(std::make_shared<Shared>()) {
  Worker worker;
  worker.folder = std::move(folder);
  worker.replies = std::move(replies);
  std::thread([shared = shared_, worker = std::move(worker),
               before = std::move(before_each_task)]() mutable {
    std::unique_lock lock(shared->mutex);
    for (;;) {
      shared->changed.wait(lock, [&] { return !shared->tasks.empty() || shared->closing; });
      if (shared->tasks.empty()) return;
      ChatFileTask task = std::move(shared->tasks.front());
      shared->tasks.pop_front();
      shared->busy = true;
      lock.unlock();
      if (before) before();
      worker.run(task);
      lock.lock();
      shared->busy = false;
      shared->changed.notify_all();
    }
  }).detach();
}

ChatWriter::~ChatWriter() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->closing = true;
  }
  shared_->changed.notify_all();
}

void ChatWriter::submit(ChatFileTask task) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->tasks.push_back(std::move(task));
  }
  shared_->changed.notify_all();
}

bool ChatWriter::finish(std::chrono::milliseconds limit) {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, limit,
                                   [&] { return shared_->tasks.empty() && !shared_->busy; });
}

}  // namespace zanli
