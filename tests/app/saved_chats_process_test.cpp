// The real app keeps its conversation across runs: killed after an answer, the next run shows
// it and sends it as history with the next prompt; "clear" starts a new file and keeps the old.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <map>
#include <string>

#include "config/chat_folder.h"
#include "files/files.h"
#include "saved_chats/chat_library.h"
#include "support/command_file.h"
#include "support/fake_http_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace zanli::test {
namespace {

using namespace std::chrono_literals;

// The stream handler below counts this exact string in the saved chat files, so it must be long
// and distinct enough that finding it in a file can only mean the key was written there.
const std::string KEY = "AIzaSyRestartTestKey0123456789abcdef";

// Builds one isolated installation for the real binary: its own temp, app, sysroot and working
// folders, plus a fake Gemini server. Both runs of a test share the one Console, so the second run
// finds what the first left on disk.
struct Console {
  TempDir tmp, app, sysroot, work;
  FakeHttpServer gemini;
  Console() {
    // Voice output is off, so an answer does not start speech and the run only talks to the fake
    // server.
    app.write("settings.json",
              "{\"provider\": \"gemini\", \"api_key\": \"" + KEY + "\", \"voice_output\": false}");
    // The counter lives in the mutable lambda and rises only on stream requests, so the first
    // answer is "Answer number 1", the second "Answer number 2", and so on. Any other path gets a
    // 404 with an empty JSON object.
    gemini.on("", [n = 0](const RecordedRequest& request) mutable {
      ScriptedResponse r;
      if (request.path().find(":streamGenerateContent") == std::string::npos) {
        r.status = 404;
        r.body = "{}";
        return r;
      }
      r.content_type = "text/event-stream";
      // One server-sent event holding the whole answer with finishReason STOP, ended by the blank
      // line that closes an event.
      r.body = R"(data: {"candidates":[{"content":{"parts":[{"text":"Answer number )" +
               std::to_string(++n) + R"("}]},"finishReason":"STOP"}]})" + "\r\n\r\n";
      return r;
    });
  }
  // The simulator flag and the folder variables tie the binary to this Console's directories. The
  // remaining service roots all get the same loopback address instead of their defaults, so the
  // fake Gemini server is the only root set to a live server.
  std::map<std::string, std::string> env() const {
    std::map<std::string, std::string> e{{"TRIMUI_SIMULATOR", "TRUE"},
                                         {"ZANLI_TMP_DIR", tmp.path()},
                                         {"ZANLI_APP_DIR", app.path()},
                                         {"ZANLI_SYSROOT", sysroot.path()},
                                         {"ZANLI_GEMINI_API_ROOT", gemini.base_url()}};
    for (const char* name : {"ZANLI_OPENAI_BASE_URL", "ZANLI_TTS_ENDPOINT", "ZANLI_UPDATE_SERVER",
                             "ZANLI_LOCAL_MANIFEST_URL"}) {
      e[name] = "http://127.0.0.1:1";
    }
    return e;
  }
  std::string chats() const { return app.file(std::string(CHATS_FOLDER_NAME)); }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    // A failed listing leaves the list empty, which callers polling with wait_until treat as "not
    // written yet".
    if (const auto listed = list_chat_files(chats())) {
      for (const ChatFileEntry& f : *listed) names.push_back(f.name);
    }
    return names;
  }
  std::size_t entries_in(const std::string& name) const {
    // A missing or unparsable file counts as 0 entries, so a poll simply keeps waiting instead of
    // failing.
    const Result<LoadedChat> chat = parse_chat_file(read_file(chats() + "/" + name).value_or(""));
    return chat ? chat->messages.size() : 0;
  }
  // Uses at(), so callers wait_for_requests first; otherwise a missing request throws.
  std::string request_body(std::size_t i) const { return gemini.requests().at(i).body; }
};

bool started(const RunningProgram& app) {
  // The simulator banner marks the point after which commands sent through the temp folder are
  // picked up.
  return app.wait_for_output("Desktop Simulator mode", 30s);
}

TEST(SavedChatsProcess, ARestartShowsTheLastConversationAndSendsItAsHistory) {
  Console console;
  {
    RunningProgram app(ZANLI_NATIVE_BIN, {}, console.env(), console.work.path());
    ASSERT_TRUE(started(app)) << app.output();
    ASSERT_TRUE(send_command(console.tmp.path(), "ask:first question"));
    // The prompt and its answer are on the card before anything else happens.
    ASSERT_TRUE(wait_until([&] {
      const auto files = console.files();
      return files.size() == 1 && console.entries_in(files[0]) == 2;
    })) << app.output();
    // SIGKILL allows no shutdown step, so the two entries must already be on disk from the moment
    // the answer arrived.
    app.signal(SIGKILL);
    EXPECT_EQ(app.wait(30s), 128 + SIGKILL);
  }
  {
    RunningProgram app(ZANLI_NATIVE_BIN, {}, console.env(), console.work.path());
    ASSERT_TRUE(started(app)) << app.output();
    ASSERT_TRUE(send_command(console.tmp.path(), "ask:second question"));
    ASSERT_TRUE(console.gemini.wait_for_requests(2, 30s));
    // Request 1 is the second run's prompt; finding both the old prompt and the old answer shows
    // the reloaded conversation went out as history.
    const std::string body = console.request_body(1);
    EXPECT_NE(body.find(R"({"text":"first question"})"), std::string::npos) << body;
    EXPECT_NE(body.find(R"({"text":"Answer number 1"})"), std::string::npos) << body;
    ASSERT_TRUE(wait_until([&] { return console.entries_in(console.files().at(0)) == 4; }));

    // A new chat: its prompt goes without the old history, into a file of its own.
    ASSERT_TRUE(send_command(console.tmp.path(), "clear"));
    ASSERT_TRUE(send_command(console.tmp.path(), "ask:third question"));
    ASSERT_TRUE(console.gemini.wait_for_requests(3, 30s));
    // After "clear" the third request carries no trace of the first conversation.
    EXPECT_EQ(console.request_body(2).find("first question"), std::string::npos);
    ASSERT_TRUE(wait_until([&] {
      const auto files = console.files();
      // The assertions index the listing expecting the older conversation first and the one
      // started by "clear" second.
      return files.size() == 2 && console.entries_in(files[1]) == 2;
    }));
    ASSERT_TRUE(send_command(console.tmp.path(), "chats"));
    app.signal(SIGTERM);
    // SIGTERM, unlike the kill above, must end the run with status 0, and the later checks show
    // neither file lost entries.
    EXPECT_EQ(app.wait(30s), 0) << app.output();
    const auto files = console.files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(console.entries_in(files[0]), 4u);
    EXPECT_EQ(console.entries_in(files[1]), 2u);
    // No key anywhere in the folder.
    for (const std::string& name : files) {
      EXPECT_EQ(read_file(console.chats() + "/" + name)->find(KEY), std::string::npos) << name;
    }
  }
}

}  // namespace
}  // namespace zanli::test
