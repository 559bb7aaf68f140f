/*
 * These tests drive the Update screen's button handler on an AppState whose check and install jobs
 * are counting lambdas and whose clock reads a fixture field that the test moves. Each job reports
 * through a channel. The test polls that channel with wait_for, then feeds the result back through
 * apply_update_check_result or apply_install_result, in the order a run loop would. The later
 * tests check how changelog text is wrapped into lines under a fixed measure of ten pixels per
 * character, and which lines get the bullet colour.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "actions/shared_actions.h"
#include "app/apply_results.h"
#include "files/files.h"
#include "screens/update/changelog_layout.h"
#include "screens/update/update_buttons.h"
#include "state/app_state.h"
#include "support/temp_dir.h"
#include "text/utf8.h"
#include "update/update_install.h"

namespace zanli {
namespace {

using namespace std::chrono_literals;
using Kind = UpdateState::Kind;

template <class T>
std::optional<T> wait_for(Channel<T>& channel) {
  // Polls up to 1000 times, 10 ms apart, so it gives up after about ten seconds and returns
  // nullopt. ASSERT_TRUE on the result then turns a job that never reports into a failure instead
  // of a hung test.
  for (int i = 0; i < 1000; ++i) {
    if (auto v = channel.try_receive()) return v;
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

// The digest is 64 characters, the length of a hex SHA-256. Every fixture install job here is a
// lambda, so the URL is never fetched.
OtaManifest manifest(const std::string& version) {
  OtaManifest m;
  m.version = version;
  m.download_url = "http://127.0.0.1:1/u";
  m.sha256 = std::string(64, 'a');
  return m;
}

// AppState on the Update screen with job stand-ins that count their runs, and a clock the test
// moves by hand.
struct UpdateButtonsTest : testing::Test {
  test::IsolatedEnvironment env;
  AppState state;
  // The lambdas capture these by copy, so the counters and the recorded manifest stay valid as
  // long as any copy of a job lambda exists, whatever happens to the fixture.
  std::shared_ptr<std::atomic<int>> checks = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> installs = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<OtaManifest> installed_manifest = std::make_shared<OtaManifest>();
  // The same value becomes app_started_at, so moving now forward measures time since start-up.
  Instant now = Instant{} + 100s;

  void SetUp() override {
    state.screen = Screen::Update;
    state.app_started_at = now;
    state.clock.now = [this] { return now; };
    state.jobs.check_for_update = [c = checks]() -> UpdateCheckResult {
      ++*c;
      return UpdateUpToDate{};
    };
    state.jobs.install_update = [c = installs, m = installed_manifest](const OtaManifest& got) {
      *m = got;  // read only after the result arrived
      ++*c;
      return InstallResult::installed();
    };
  }
};

// The second A comes while a check is pending, so only one check runs. The kind stays Checking
// because the test never applies the received result.
TEST_F(UpdateButtonsTest, AChecksFromIdleAndSecondPressWhileCheckingDoesNothing) {
  handle_update_button(state, ButtonCode::A);
  EXPECT_EQ(state.update_state.kind, Kind::Checking);
  handle_update_button(state, ButtonCode::A);
  ASSERT_TRUE(wait_for(state.channels.update_check));
  EXPECT_EQ(checks->load(), 1);
  EXPECT_EQ(state.update_state.kind, Kind::Checking);
}

TEST_F(UpdateButtonsTest, AChecksAgainFromUpToDateAndFailed) {
  for (auto start : {UpdateState::up_to_date("1.2.3"), UpdateState::failed("x")}) {
    state.update_state = start;
    handle_update_button(state, ButtonCode::A);
    EXPECT_EQ(state.update_state.kind, Kind::Checking);
    ASSERT_TRUE(wait_for(state.channels.update_check));
  }
  EXPECT_EQ(checks->load(), 2);
}

// The installed manifest must equal the offered one. Both results are applied in turn, and the
// counter proves a single install ran.
TEST_F(UpdateButtonsTest, AInstallsTheAvailableBuildOnce) {
  const OtaManifest m = manifest("1.3");
  apply_update_check_result(state, UpdateAvailable{m});
  handle_update_button(state, ButtonCode::A);
  EXPECT_EQ(state.update_state.kind, Kind::Installing);
  EXPECT_TRUE(state.install_running);

  // A late check reports the build again while the install runs: A must not start another.
  apply_update_check_result(state, UpdateAvailable{m});
  // A late Available result replaces the shown kind but leaves install_running set. That flag, not
  // the kind, is what blocks a second install.
  ASSERT_EQ(state.update_state.kind, Kind::Available);
  handle_update_button(state, ButtonCode::A);
  EXPECT_EQ(state.update_state.kind, Kind::Available);

  auto result = wait_for(state.channels.install);
  ASSERT_TRUE(result);
  EXPECT_EQ(*installed_manifest, m);
  apply_install_result(state, *result);
  EXPECT_FALSE(state.install_running);
  EXPECT_EQ(state.update_state, UpdateState::installed("Update installed successfully!"));
  EXPECT_FALSE(state.pending_update);
  EXPECT_EQ(installs->load(), 1);
}

// A failed install clears install_running, so a later Available result lets A start another
// install.
TEST_F(UpdateButtonsTest, AfterAFailedInstallAnotherCanStart) {
  state.jobs.install_update = [](const OtaManifest&) { return InstallResult::failure("nope"); };
  apply_update_check_result(state, UpdateAvailable{manifest("1.3")});
  handle_update_button(state, ButtonCode::A);
  apply_install_result(state, *wait_for(state.channels.install));
  EXPECT_EQ(state.update_state, UpdateState::failed("nope"));
  EXPECT_TRUE(state.pending_update);  // a failure keeps the badge

  apply_update_check_result(state, UpdateAvailable{manifest("1.3")});
  handle_update_button(state, ButtonCode::A);
  EXPECT_EQ(state.update_state.kind, Kind::Installing);
  EXPECT_TRUE(wait_for(state.channels.install));
}

// The restart marker is written before running is cleared. The test reads it back as the string
// "1".
TEST_F(UpdateButtonsTest, AInInstalledWritesTheMarkerAndEnds) {
  state.update_state = UpdateState::installed("Update installed successfully!");
  testing::internal::CaptureStdout();
  handle_update_button(state, ButtonCode::A);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[Native] OTA Installed! Exiting to trigger restart...\n");
  EXPECT_FALSE(state.running);
  EXPECT_EQ(read_file(restart_marker_path()), "1");
}

TEST_F(UpdateButtonsTest, BAndStartReturnToChatKeepingTheState) {
  for (auto button : {ButtonCode::B, ButtonCode::Start}) {
    state.screen = Screen::Update;
    state.update_state = UpdateState::failed("x");
    handle_update_button(state, button);
    EXPECT_EQ(state.screen, Screen::Chat);
    EXPECT_EQ(state.update_state, UpdateState::failed("x"));
  }
}

// At 2.4 s after start Menu is ignored, and at 2.6 s it ends the app without printing. The guard's
// length therefore lies between these two points.
TEST_F(UpdateButtonsTest, MenuEndsOnlyAfterTheStartUpGuard) {
  now += 2400ms;
  handle_update_button(state, ButtonCode::Menu);
  EXPECT_TRUE(state.running);
  now += 200ms;
  testing::internal::CaptureStdout();
  handle_update_button(state, ButtonCode::Menu);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(state.running);
}

// Leaving and reopening the screen does not reset the Installing state. A pressed after reopening
// does not start a second install, so installs stays at 1.
TEST_F(UpdateButtonsTest, ReopeningTheScreenDuringAnInstallKeepsInstalling) {
  apply_update_check_result(state, UpdateAvailable{manifest("1.3")});
  handle_update_button(state, ButtonCode::A);
  handle_update_button(state, ButtonCode::B);
  ASSERT_EQ(state.screen, Screen::Chat);
  open_update_screen(state);
  EXPECT_EQ(state.screen, Screen::Update);
  EXPECT_EQ(state.update_state.kind, Kind::Installing);
  handle_update_button(state, ButtonCode::A);
  apply_install_result(state, *wait_for(state.channels.install));
  EXPECT_EQ(installs->load(), 1);
}

// An up-to-date check result overwrites the Installing state. The install result that follows
// still moves the state to Installed.
TEST_F(UpdateButtonsTest, UpToDateWhileInstallingReplacesTheState) {
  apply_update_check_result(state, UpdateAvailable{manifest("1.3")});
  handle_update_button(state, ButtonCode::A);
  apply_update_check_result(state, UpdateUpToDate{});
  EXPECT_EQ(state.update_state, UpdateState::up_to_date("1.2.3"));
  apply_install_result(state, *wait_for(state.channels.install));
  EXPECT_EQ(state.update_state.kind, Kind::Installed);
}

// Every character is 10 px wide; a space too.
std::int32_t ten_per_char(std::string_view text) {
  // Width counts decoded code points, not bytes. For example, "é€" is five bytes but 20 px.
  return static_cast<std::int32_t>(decode_utf8(text).size()) * 10;
}

TEST(ChangelogLayout, Cases) {
  struct Case {
    std::string text;
    std::int32_t width;
    std::vector<std::string> lines;
  };
  // "aa bb cc" is 8 characters, so it fits exactly in 80 px and breaks after "aa bb" at 79. Runs
  // of spaces and tabs collapse to one space, and each line is trimmed. A blank input line stays
  // an empty line, and empty or all-space text still yields one empty line. A word wider than the
  // line is split into 4-character pieces at 40 px.
  const std::vector<Case> cases = {
      {"aa bb cc", 80, {"aa bb cc"}},
      {"aa bb cc", 79, {"aa bb", "cc"}},
      {"aa   bb\tcc", 50, {"aa bb", "cc"}},
      {"  - one  \n\n* two", 100, {"- one", "", "* two"}},
      {"", 100, {""}},
      {"   ", 100, {""}},
      {"ab abcdefghij cd", 40, {"ab", "abcd", "efgh", "ij", "cd"}},
      {"abcdefghij ab", 40, {"abcd", "efgh", "ij", "ab"}},
      {"abcd", 40, {"abcd"}},
      {"é€ñ漢字x", 20, {"é€", "ñ漢", "字x"}},
      // Bytes that are not UTF-8 are laid out as U+FFFD rather than cutting words apart.
      {"ab \xE1\x46x cd",
       100,
       {"ab \xEF\xBF\xBD"
        "Fx cd"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(layout_changelog(c.text, c.width, ten_per_char), c.lines) << c.text;
  }
}

TEST(ChangelogLayout, LongWordWithoutSpacesBreaksBetweenCharacters) {
  // At 732 px, a line holds 73 characters (732 / 10, rounded down). Since 300 = 4 × 73 + 8, this
  // gives four full lines and a last line of 8.
  const auto lines = layout_changelog(std::string(300, 'x'), 732, ten_per_char);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].size(), 73u);
  EXPECT_EQ(lines[4].size(), 300u - 4 * 73);
}

TEST(ChangelogLayout, BulletColours) {
  // Dash, asterisk and the UTF-8 bullet character all mark a bullet line. Plain and empty lines
  // get the text colour.
  EXPECT_EQ(changelog_line_color("- fix"), CHANGELOG_BULLET_COLOR);
  EXPECT_EQ(changelog_line_color("* fix"), CHANGELOG_BULLET_COLOR);
  EXPECT_EQ(changelog_line_color("\xE2\x80\xA2 fix"), CHANGELOG_BULLET_COLOR);
  EXPECT_EQ(changelog_line_color("fix"), CHANGELOG_TEXT_COLOR);
  EXPECT_EQ(changelog_line_color(""), CHANGELOG_TEXT_COLOR);
  // Pieces are trimmed first, so an indented dash is a bullet too.
  EXPECT_EQ(changelog_line_color(layout_changelog("   -x", 100, ten_per_char)[0]),
            CHANGELOG_BULLET_COLOR);
}

}  // namespace
}  // namespace zanli
