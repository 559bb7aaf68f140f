// The run loop waiting on events: one poll() over the input devices, the folders of the settings
// and command files and the jobs' wakeup. Each source is drawn in the frame after its event, with
// nothing clock-driven due, and a source that cannot be watched is looked at every 16 ms.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "app/event_wait.h"
#include "config/overrides.h"
#include "config/shared_files.h"
#include "input/input_reader.h"
#include "loop_fixture.h"
#include "state/settings_hook.h"

namespace zanli::test {
namespace {

using namespace std::chrono_literals;

// The loop fixture with the real event wait; the clock stays fake, so only an event (never the
// re-present, a second away in fake time) can make the frame after a wait draw.
class EventLoopTest : public LoopTest {
 protected:
  EventLoopTest() {
    ::mkdir(env.sysroot().file("dev").c_str(), 0755);
    ::mkdir(env.sysroot().file("dev/input").c_str(), 0755);
    ::mkfifo(env.sysroot().file("dev/input/event0").c_str(), 0600);
    testing::internal::CaptureStdout();
    input = std::make_unique<InputReader>(state.channels.input.sender(), RecordLayout::platform());
    testing::internal::GetCapturedStdout();
    device = ::open(env.sysroot().file("dev/input/event0").c_str(), O_WRONLY);
    EXPECT_TRUE(save_app_settings(state));
    events = std::make_unique<EventWait>(EventSources{
        state.settings_path, command_file_path(), input.get(), state.channels.wakeup, {}, {}});
    hooks.wait_for_events = [this](std::optional<std::chrono::nanoseconds> timeout) {
      last_wake = events->wait(timeout);
      return last_wake;
    };
  }
  ~EventLoopTest() override {
    if (device >= 0) ::close(device);
  }

  bool drew_next_frame() {
    log.clear();
    run_frame(state, hooks, wake);
    return std::find(log.begin(), log.end(), "draw") != log.end();
  }
  void press_on_device(std::uint16_t key) {
    const RecordLayout layout = RecordLayout::platform();
    std::string bytes(layout.size, '\0');
    const std::uint16_t type = 1;
    const std::int32_t value = 1;
    std::memcpy(bytes.data() + layout.type_offset, &type, 2);
    std::memcpy(bytes.data() + layout.type_offset + 2, &key, 2);
    std::memcpy(bytes.data() + layout.type_offset + 4, &value, 4);
    ASSERT_EQ(::write(device, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  std::unique_ptr<InputReader> input;
  int device = -1;
  std::unique_ptr<EventWait> events;
  Wake wake = Wake::everything();
  Wake last_wake;
};

TEST_F(EventLoopTest, EachSourceIsDrawnInTheFrameAfterItsEvent) {
  struct Case {
    const char* name;
    std::function<void()> cause;
    std::function<bool()> shown;
    bool animating = false;  // the speaking bars were on the screen during the wait
  };
  const std::vector<Case> cases = {
      {"button on an input device", [this] { press_on_device(308); },  // X
       [this] { return !log.empty() && log.front() == "button 6 on screen 0"; }},
      {"command file renamed into place",
       [this] {
         env.tmp().write("cmd.part", "mock_chat");
         ASSERT_EQ(::rename(env.tmp().file("cmd.part").c_str(), command_path().c_str()), 0);
       },
       [this] { return state.messages.size() == 2; }},
      {"settings file rewritten",
       [this] {
         AiSettings light = state.settings;
         light.theme = "light";
         ASSERT_TRUE(save_settings(state.settings_path, light, SettingsFlavor::Daemon));
       },
       [this] { return state.settings.theme == "light"; }},
      {"job result",
       [this] {
         std::thread([sender = state.channels.chat.sender()] {
           sender.send(ChatResult::answer("from a job"));
         }).join();
       },
       [this] { return state.messages.back().content == "from a job"; }},
      {"speech starting", [this] { set_speaking_flag(*state.speech, true); },
       [this] { return state.speaking(); }},
      {"speech ending",
       [this] {
         std::thread([speech = state.speech] { set_speaking_flag(*speech, false); }).join();
       },
       [this] { return !state.speaking(); }, true},
  };
  state.screen = Screen::Chat;
  run_frame(state, hooks, wake);  // the first frame, drawn whatever happens
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The loop's wait begins (its timeout decided by what is on the screen), then the event.
    const auto timeout = next_frame_due(state, hooks, state.now()) - state.now();
    c.cause();
    last_wake = events->wait(timeout);
    wake = last_wake;
    EXPECT_FALSE(last_wake.timed_out);
    // Nothing clock-driven was due (but the speaking bars): the wait was for events, not a
    // 16 ms poll.
    ASSERT_TRUE(events->last_timeout());
    if (!c.animating) {
      EXPECT_GT(*events->last_timeout(), POLL_FALLBACK_TIME);
    }
    EXPECT_TRUE(drew_next_frame());
    EXPECT_TRUE(c.shown());
  }
}

// Without inotify (a limit reached, a file system without events) each folder is looked at
// every 16 ms, as before, and says so once; a command written there is still taken.
TEST_F(LoopTest, WatchesThatCannotBeSetFallBackToSixteenMilliseconds) {
  struct Case {
    const char* name;
    std::function<int()> open_inotify;
    std::function<int(int, const char*, std::uint32_t)> add_watch;
  };
  const std::vector<Case> cases = {{"inotify refused",
                                    [] {
                                      errno = EMFILE;
                                      return -1;
                                    },
                                    {}},
                                   {"watch refused", {}, [](int, const char*, std::uint32_t) {
                                      errno = ENOSPC;
                                      return -1;
                                    }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    EventWait events({state.settings_path, command_file_path(), nullptr, state.channels.wakeup,
                      c.open_inotify, c.add_watch});
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("[Native] Cannot watch " + env.tmp().path() + " ("), std::string::npos)
        << said;
    EXPECT_NE(said.find("looking at it every 16 ms."), std::string::npos);
    EXPECT_TRUE(events.polling());

    write_command("keyboard");
    const Wake wake = events.wait(10s);
    EXPECT_EQ(events.last_timeout(), std::chrono::nanoseconds(POLL_FALLBACK_TIME));
    EXPECT_TRUE(wake.command_file);
    EXPECT_TRUE(wake.settings_file);
    state.screen = Screen::Chat;
    run_frame(state, hooks, wake);
    EXPECT_EQ(state.screen, Screen::Keyboard);
  }
}

// What the clock alone changes decides how long the loop may sleep.
TEST_F(LoopTest, NextFrameIsDueWhenTheClockChangesSomething) {
  frame();  // the first frame is on the screen
  const Instant start = time.now;
  const Instant presented = state.presented.whole_at;
  const auto just_past = 1ns;
  struct Case {
    const char* name;
    std::function<void()> set;
    Instant due;
  };
  const std::vector<Case> cases = {
      {"still screen: the once-a-second present", [] {},
       presented + MAX_PRESENT_GAP - FRAME_TIME + just_past},
      {"dictation animation", [this] { state.screen = Screen::VoiceDictation; },
       start + FRAME_TIME},
      {"result waiting for a later frame",
       [this] { state.channels.chat.sender().send(ChatResult::answer("x")); }, start + FRAME_TIME},
      {"linked return", [this] { state.key_linked_at = time.now - 1500ms; },
       time.now - 1500ms + LINKED_RETURN_DELAY + just_past},
      {"speech limit behind a panel",
       [this] {
         state.screen = Screen::Settings;
         state.speech->speaking_flag = true;
         state.speech_started_at = time.now - 45800ms;
       },
       time.now - 45800ms + 46s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    EXPECT_EQ(next_frame_due(state, hooks, start), c.due);
    // Undo for the next case.
    state.screen = Screen::Chat;
    state.key_linked_at.reset();
    state.speech->speaking_flag = false;
    while (state.channels.chat.try_receive()) {
    }
  }
}

}  // namespace
}  // namespace zanli::test
