// The run loop with the real chat job (curl against a service on 127.0.0.1 that paces its
// events): the answer grows in the transcript, each piece in the next frame, B stops it, and
// speech starts at the first sentence.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "chat/stream_reply.h"
#include "conversation/answer_speech.h"
#include "conversation/conversation_state.h"
#include "conversation/saved_chat.h"
#include "jobs/job_bodies.h"
#include "loop_fixture.h"
#include "screens/chat/chat_buttons.h"
#include "support/paced_server.h"
#include "voice/speech_text.h"

namespace zanli::test {
namespace {

using namespace std::chrono_literals;

// What a drawn frame showed: the thinking bubble and the newest entry.
struct Drawn {
  bool thinking = false;
  std::string last;
};

class StreamLoopTest : public LoopTest {
 protected:
  void start(std::vector<PacedAnswer> answers, bool voice_output = false) {
    server = std::make_unique<PacedServer>(std::move(answers));
    env.set("ZANLI_GEMINI_API_ROOT", server->base_url());
    state.jobs.chat = default_job_bodies().chat;
    state.settings = default_settings();
    state.settings.provider = "gemini";
    state.settings.gemini_key = "AIzaSyTESTKEY123";
    state.settings.model = "gemini-3.8-flash";
    state.settings.voice_output = voice_output;
    hooks.draw = [this](const AppState& s) {
      drawn.push_back({s.thinking, s.messages.empty() ? "" : s.messages.back().content});
    };
    on_button = [](AppState& s, ButtonCode code) { apply_chat_button(s, code); };
    send_prompt(state, "hi");
  }

  // Runs frames (real time passes for the job) until the condition holds.
  bool frames_until(const std::function<bool()>& condition) {
    return wait_until(
        [&] {
          frame();
          return condition();
        },
        30s, 2ms);
  }

  // An answer in two parts, the second held back until released; runs until the first is shown.
  void start_two_parts_and_show_the_first() {
    start({{200,
            "text/event-stream",
            {{0ms, gemini_event("Part one.")},
             {0ms, PacedServer::HOLD},
             {0ms, gemini_event(" Part two.", "STOP")}}}});
    ASSERT_TRUE(frames_until([&] { return drawn_text("Part one."); }));
  }

  // Every part handed to speech so far, joined (each is recorded as "text|language").
  std::string all_spoken() {
    std::string all;
    for (const std::string& part : jobs.spoken()) all += part.substr(0, part.rfind('|'));
    return all;
  }

  bool drawn_text(const std::string& text) {
    return !drawn.empty() && drawn.back().last == text && !drawn.back().thinking;
  }

  std::unique_ptr<PacedServer> server;
  std::vector<Drawn> drawn;
};

TEST_F(StreamLoopTest, PartialTextIsDrawnBeforeTheLastEventIsSent) {
  start({{200,
          "text/event-stream",
          {{0ms, PacedServer::HOLD},
           {0ms, gemini_event("Hello")},
           {0ms, gemini_event(" there.")},
           {0ms, PacedServer::HOLD},
           {0ms, gemini_event(" Bye.", "STOP")}}}});
  frame();
  ASSERT_FALSE(drawn.empty());
  EXPECT_TRUE(drawn.back().thinking) << "the thinking bubble until the first text";
  server->release();
  ASSERT_TRUE(frames_until([&] { return drawn_text("Hello there."); }));
  EXPECT_EQ(server->steps_written(), 2u) << "the last event is still held back";
  server->release();
  ASSERT_TRUE(frames_until([&] { return drawn_text("Hello there. Bye."); }));
  ASSERT_TRUE(frames_until([&] { return !state.answer_stream; }));
  ASSERT_EQ(state.messages.size(), 2u);
  EXPECT_EQ(state.messages[1].content, "Hello there. Bye.");
  EXPECT_EQ(state.messages[1].said(), "Hello there. Bye.") << "a complete answer goes back whole";
}

TEST_F(StreamLoopTest, BStopsAStreamAndNothingMoreIsAppended) {
  ASSERT_NO_FATAL_FAILURE(start_two_parts_and_show_the_first());
  press(ButtonCode::B);
  frame();
  const std::string stopped = "Part one.\n\n" + std::string(STREAM_STOPPED_LINE);
  EXPECT_EQ(state.messages.back().content, stopped);
  EXPECT_EQ(state.messages.back().said(), "Part one.") << "a cut answer sends what was shown";
  EXPECT_FALSE(state.thinking);
  // The job ends (curl was killed) and its late result changes nothing.
  ASSERT_TRUE(wait_until([&] { return state.channels.chat.has_pending(); }, 10s));
  server->release();
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(state.messages.size(), 2u);
  EXPECT_EQ(state.messages.back().content, stopped);
}

// A new conversation (B with nothing streaming, the clear command, a saved chat opened) must not
// receive the rest of an answer asked in the old one, even once it has as many entries.
TEST_F(StreamLoopTest, ANewChatStopsTheStreamSoNoPieceLandsInIt) {
  ASSERT_NO_FATAL_FAILURE(start_two_parts_and_show_the_first());
  start_new_chat(state);
  EXPECT_FALSE(state.answer_stream);
  append_app_note(state, "first");
  append_app_note(state, "second");
  server->release();
  ASSERT_TRUE(wait_until([&] { return state.channels.chat.has_pending(); }, 10s));
  for (int i = 0; i < 5; ++i) frame();
  ASSERT_EQ(state.messages.size(), 2u);
  EXPECT_EQ(state.messages[0].content, "first");
  EXPECT_EQ(state.messages[1].content, "second");
}

TEST_F(StreamLoopTest, SpeechStartsAtTheFirstSentenceAndSpeaksEverythingOnce) {
  start({{200,
          "text/event-stream",
          {{0ms, gemini_event("First sentence. Sec")},
           {0ms, PacedServer::HOLD},
           {0ms, gemini_event("ond one! Third")},
           {0ms, gemini_event(" part", "STOP")}}}},
        /*voice_output=*/true);
  ASSERT_TRUE(frames_until([&] { return !jobs.spoken().empty(); }));
  EXPECT_EQ(jobs.spoken(), std::vector<std::string>{"First sentence.|auto"})
      << "spoken while the answer is still being written";
  server->release();
  ASSERT_TRUE(frames_until([&] { return !state.answer_stream && !state.answer_speech.active; }));
  // The last part's job records what it was given on its own thread.
  wait_until([&] { return all_spoken().size() >= 38; }, 10s);
  EXPECT_EQ(all_spoken(), "First sentence. Second one! Third part");
}

// While one part is being spoken the next is handed over (so it is made ready meanwhile), but no
// more than that one: what comes later waits for the part being spoken to end.
TEST_F(StreamLoopTest, NextPartIsHandedOverWhileThePartBeforeIsSpoken) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    std::vector<std::string> started;
  };
  const auto gate = std::make_shared<Gate>();
  const auto started = [gate] {
    const std::lock_guard lock(gate->mutex);
    return gate->started;
  };
  jobs.on_speak([gate](const std::string& text, SpeechControl&) {
    std::unique_lock lock(gate->mutex);
    gate->started.push_back(text);
    gate->changed.wait(lock, [&] { return gate->open; });
  });
  start({{200,
          "text/event-stream",
          {{0ms, gemini_event("First sentence. Sec")},
           {0ms, PacedServer::HOLD},
           {0ms, gemini_event("ond one! Third")},
           {0ms, PacedServer::HOLD},
           {0ms, gemini_event(" part", "STOP")}}}},
        /*voice_output=*/true);
  ASSERT_TRUE(frames_until([&] { return started().size() == 1; }));
  server->release();
  ASSERT_TRUE(frames_until([&] { return started().size() == 2; }))
      << "handed over while the first part is still being spoken";
  server->release();
  ASSERT_TRUE(frames_until([&] { return !state.answer_stream; }));
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(started().size(), 2u) << "the last part waits for the first to end";
  EXPECT_TRUE(state.answer_speech.active);

  {
    const std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->changed.notify_all();
  ASSERT_TRUE(frames_until([&] { return !state.answer_speech.active; }));
  // The last part's job records what it was given on its own thread.
  wait_until([&] { return started().size() >= 3; }, 10s);
  EXPECT_EQ(started(),
            (std::vector<std::string>{"First sentence.", " Second one!", " Third part"}));
}

TEST(SpokenSentences, EndAtASentenceMarkFollowedBySpaceOrAtALineBreak) {
  struct Case {
    std::string text;
    std::size_t from;
    std::string spoken;  // the text up to the end found
  };
  const std::vector<Case> cases = {
      {"Hello there. Wor", 0, "Hello there."},
      {"One! Two? Thr", 0, "One! Two?"},
      {"Pi is 3.14 and", 0, ""},  // a point inside a number ends nothing
      {"Done.", 0, ""},           // the next piece may go on: "Done.5"
      {"A list:\n- item", 0, "A list:\n"},
      {"\u4F60\u597D\u3002\u518D", 0, "\u4F60\u597D\u3002"},  // no space after a wide stop
      {"First. Second. Thi", 7, "First. Second."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text.substr(0, spoken_sentences_end(c.text, c.from)),
              c.spoken.empty() ? c.text.substr(0, c.from) : c.spoken)
        << c.text;
  }
}

// Markdown arriving in pieces is spoken as the whole answer would be: no markup, the code said
// to be omitted once, however the pieces cut it.
TEST_F(StreamLoopTest, MarkdownIsSpokenAsWordsWhileItStreams) {
  const std::vector<std::string> pieces = {
      "# Title\\n\\n**Bold** start. Then", " code:\\n\\n```\\nx = 1. ",
      "y = 2.\\n```\\n\\n| a | b |\\n|---|---|\\n| 1 | 2 |\\n\\nDone."};
  start({{200,
          "text/event-stream",
          {{0ms, gemini_event(pieces[0])},
           {0ms, PacedServer::HOLD},
           {0ms, gemini_event(pieces[1])},
           {0ms, gemini_event(pieces[2], "STOP")}}}},
        /*voice_output=*/true);
  ASSERT_TRUE(frames_until([&] { return !jobs.spoken().empty(); }));
  EXPECT_EQ(jobs.spoken(), std::vector<std::string>{"Bold start.|auto"});
  server->release();
  ASSERT_TRUE(frames_until([&] { return !state.answer_stream && !state.answer_speech.active; }));
  const std::string whole = clean_for_speech(state.messages.back().content);
  wait_until([&] { return all_spoken().size() >= whole.size(); }, 10s);
  EXPECT_EQ(all_spoken(), whole);
  const std::string spoken = all_spoken();
  EXPECT_EQ(spoken.find(CODE_OMITTED), spoken.rfind(CODE_OMITTED)) << spoken;
  EXPECT_EQ(spoken.find_first_of("*#`|"), std::string::npos) << spoken;
}

}  // namespace
}  // namespace zanli::test
