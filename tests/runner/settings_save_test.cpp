#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "runner/runner_harness.h"
#include "support/required_suites.h"
#include "support/small_card.h"

namespace zanli::test {
namespace {

using nlohmann::json;

const std::string OLD_KEY = "AIzaSyD-0123456789abcdefghijklmnopqrstu";
const std::string NEW_KEY = "AIzaSyD-0123456789abcdefghijklmnopqWXYZ";

// A record that did not reach the card must not be reported as saved: the app would never get
// it and it would be gone after a restart.
TEST(SettingsSave, AFailedSaveAnswers500AndKeepsTheSavedRecord) {
  for (const std::string how : {"full", "read-only"}) {
    SCOPED_TRACE(how);
    Daemon daemon;
    SmallCard card(daemon.app_dir(), "size=64k");
    if (!card.mounted()) ZANLI_SKIP_UNLESS_REQUIRED("no permission to mount a tmpfs here");
    ASSERT_EQ(daemon.post("/api/settings", json{{"api_key", OLD_KEY}}.dump()).status, 200);
    if (how == "full") {
      card.fill_blocks();
    } else {
      ASSERT_TRUE(card.make_read_only());
    }

    const Reply reply = daemon.post("/api/settings", json{{"api_key", NEW_KEY}}.dump());
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, R"({"error":"Could not save settings"})");
    EXPECT_EQ(reply.header("Content-Type"), "application/json");
    const std::string file = read_text(daemon.settings_path());
    EXPECT_NE(file.find(OLD_KEY), std::string::npos);
    EXPECT_EQ(file.find(NEW_KEY), std::string::npos);
    const std::string shown = daemon.get("/api/settings").body;
    EXPECT_NE(shown.find("rstu"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("WXYZ"), std::string::npos) << shown;
    const std::string printed = daemon.program().output() + daemon.program().error_output();
    EXPECT_NE(printed.find("Could not save settings"), std::string::npos) << printed;
  }
}

// A settings file that is not a plain small file (a FIFO would hang every reader, a link to
// /dev/zero is endless) counts as no file, and the daemon goes on answering.
TEST(SettingsSave, ASettingsFileThatIsNotARegularFileIsIgnored) {
  for (const std::string kind : {"fifo", "dev-zero", "too-large"}) {
    SCOPED_TRACE(kind);
    Daemon daemon;
    const std::string path = daemon.settings_path();
    if (kind == "fifo") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (kind == "dev-zero") {
      std::filesystem::create_symlink("/dev/zero", path);
    } else {
      std::ofstream(path) << "{\"gemini_key\":\"" << OLD_KEY << "\"," << std::string(70000, ' ')
                          << "\"theme\":\"dark\"}";
    }
    const Reply reply = daemon.get("/api/settings");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body.find("rstu"), std::string::npos);
    EXPECT_EQ(daemon.get("/api/status").status, 200);
    const std::string printed = daemon.program().output() + daemon.program().error_output();
    EXPECT_NE(printed.find("is not a regular file of at most 64 KiB"), std::string::npos)
        << printed;
  }
}

}  // namespace
}  // namespace zanli::test
