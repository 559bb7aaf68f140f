#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "api/settings_api.h"
#include "runner/runner_harness.h"
#include "settings/ai_settings.h"
#include "settings/settings_lock.h"

namespace zanli::test {
namespace {

using nlohmann::json;

constexpr const char* GEMINI_BASE = "http://127.0.0.1:1/v1beta/openai";
constexpr const char* OPENAI_BASE = "http://127.0.0.1:1/v1";
const std::string GOOGLE_KEY = "AIzaSyD-0123456789abcdefghijklmnopqrstu";  // 39 characters

json body_of(const Reply& reply) {
  return json::parse(reply.body);
}

TEST(SettingsMask, KeepsOnlyTheLastFourCharacters) {
  EXPECT_EQ(runner::mask_key(""), "");
  EXPECT_EQ(runner::mask_key("abc"), "***");
  EXPECT_EQ(runner::mask_key("abcd"), "****");
  EXPECT_EQ(runner::mask_key("abcde"), "*bcde");
  EXPECT_EQ(runner::mask_key(GOOGLE_KEY), std::string(35, '*') + "rstu");
  EXPECT_EQ(runner::mask_key("ключ-abcd"), "*****abcd");
}

// The app changes its members of the file while holding the settings lock; the daemon's save
// waits for it instead of landing in the middle.
TEST(SettingsApi, ASaveWaitsWhileTheAppHoldsTheSettingsLock) {
  Daemon daemon;
  std::optional<SettingsFileLock> app_writing(std::in_place, daemon.settings_path());
  Reply reply;
  std::thread phone([&] {
    reply = daemon.post("/api/settings", json{{"api_key", GOOGLE_KEY}}.dump());
  });
  // The kernel lists a process blocked on a lock as a waiter ("->") of the lock file's inode.
  struct stat lock_file {};
  ASSERT_EQ(::stat(settings_lock_path(daemon.settings_path()).c_str(), &lock_file), 0);
  char device[16];
  std::snprintf(device, sizeof device, "%02x:%02x:", major(lock_file.st_dev),
                minor(lock_file.st_dev));
  const std::string waiter = "-> FLOCK  ADVISORY  WRITE " + std::to_string(daemon.program().pid()) +
                             " " + device + std::to_string(lock_file.st_ino) + " ";
  bool waiting = false;
  for (int i = 0; i < 3000 && !waiting; ++i) {
    waiting = read_text("/proc/locks").find(waiter) != std::string::npos;
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(waiting) << read_text("/proc/locks");
  EXPECT_EQ(read_text(daemon.settings_path()).find(GOOGLE_KEY), std::string::npos);
  app_writing.reset();
  phone.join();
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(read_text(daemon.settings_path()).find(GOOGLE_KEY), std::string::npos);
}

TEST(SettingsApi, AGoogleKeyAloneSelectsGeminiAndResetsEverythingElse) {
  Daemon::Setup setup;
  setup.settings_text = R"({"theme":"light","voice_output":false,"openai_key":"sk-old"})";
  Daemon daemon(setup);

  const Reply reply = daemon.post("/api/settings", json{{"api_key", GOOGLE_KEY}}.dump());
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  const json answer = body_of(reply);
  EXPECT_EQ(answer["provider"], "gemini");
  EXPECT_EQ(answer["model"], "gemini-3.8-flash");
  EXPECT_EQ(answer["endpoint"], GEMINI_BASE);
  EXPECT_EQ(answer["api_key"], std::string(35, '*') + "rstu");
  EXPECT_EQ(answer["gemini_key"], std::string(35, '*') + "rstu");
  EXPECT_EQ(answer["openai_key"], "");  // the post replaces, it does not merge
  EXPECT_EQ(answer["theme"], "dark");
  EXPECT_EQ(answer["voice_output"], true);
  EXPECT_EQ(reply.body.find(GOOGLE_KEY), std::string::npos);

  // The file holds every member, indented, keys in the clear.
  const std::string file = read_text(daemon.settings_path());
  const json stored = json::parse(file);
  EXPECT_EQ(stored.size(), 14u);
  EXPECT_EQ(stored["save_chats"], true);
  EXPECT_EQ(stored["gemini_key"], GOOGLE_KEY);
  EXPECT_EQ(file.substr(0, 25), "{\n  \"provider\": \"gemini\",");
  EXPECT_NE(file.find("\n  \"temperature\": 0.7,\n"), std::string::npos);
}

TEST(SettingsApi, DecidesProviderAndModelFromTheKeyAndTheProvider) {
  struct Case {
    json posted;
    std::string provider, model, endpoint, openai_key, openrouter_key;
  };
  const std::vector<Case> cases{
      {{{"api_key", " sk-or-v1-abcdef "}},
       "openai",
       "gpt-4o-mini",
       OPENAI_BASE,
       "sk-or-v1-abcdef",
       ""},
      {{{"api_key", "sk-proj-xyz"}, {"model", "gpt-4o"}},
       "openai",
       "gpt-4o-mini",
       OPENAI_BASE,
       "sk-proj-xyz",
       ""},
      {{{"api_key", "gsk_groq"}}, "gemini", "gemini-3.8-flash", GEMINI_BASE, "", ""},
      // A Gemini model picked from the listing is kept, whatever its name; another family's
      // name is not.
      {{{"api_key", ""}, {"provider", "gemini"}, {"model", "gemini-2.5-flash"}},
       "gemini",
       "gemini-2.5-flash",
       GEMINI_BASE,
       "",
       ""},
      {{{"api_key", ""}, {"provider", "gemini"}, {"model", "gpt-4o"}},
       "gemini",
       "gemini-3.8-flash",
       GEMINI_BASE,
       "",
       ""},
      {{{"provider", "gemini"}, {"model", "gemini-3.5-flash-lite"}, {"endpoint", "http://e"}},
       "gemini",
       "gemini-3.5-flash-lite",
       "http://e",
       "",
       ""},
      {{{"provider", "openai"}, {"model", "gemini-3.7-flash"}},
       "openai",
       "gpt-4o-mini",
       GEMINI_BASE,
       "",
       ""},
      {{{"provider", "openai"}, {"model", "  "}}, "openai", "gpt-4o-mini", GEMINI_BASE, "", ""},
      {{{"provider", "openai"}, {"model", "gpt-4.1"}}, "openai", "gpt-4.1", GEMINI_BASE, "", ""},
      {{{"provider", "OpenAI"}, {"model", "gemini-3.7-flash"}},
       "OpenAI",
       "gemini-3.7-flash",
       GEMINI_BASE,
       "",
       ""},
      {{{"provider", "claude"}, {"model", "x"}}, "claude", "x", GEMINI_BASE, "", ""},
      {{{"openrouter_key", "sk-or-kept"}},
       "gemini",
       "gemini-3.8-flash",
       GEMINI_BASE,
       "",
       "******kept"},
  };
  Daemon daemon;
  for (const auto& c : cases) {
    const json answer = body_of(daemon.post("/api/settings", c.posted.dump()));
    EXPECT_EQ(answer["provider"], c.provider) << c.posted;
    EXPECT_EQ(answer["model"], c.model) << c.posted;
    EXPECT_EQ(answer["endpoint"], c.endpoint) << c.posted;
    EXPECT_EQ(answer["openrouter_key"], c.openrouter_key) << c.posted;
    const json stored = json::parse(read_text(daemon.settings_path()));
    EXPECT_EQ(stored["openai_key"], c.openai_key) << c.posted;
    EXPECT_EQ(stored["api_key"], c.posted.value("api_key", "")) << c.posted;
  }
}

TEST(SettingsApi, MaskedKeysPostedBackKeepTheStoredKeys) {
  Daemon daemon;
  ASSERT_EQ(daemon
                .post("/api/settings", json{{"api_key", GOOGLE_KEY},
                                            {"groq_key", "gsk_groq_secret"},
                                            {"openai_key", "sk-openai-secret"}}
                                           .dump())
                .status,
            200);
  const Reply shown = daemon.get("/api/settings");
  EXPECT_EQ(body_of(shown)["gemini_key"], std::string(35, '*') + "rstu");
  for (const std::string& secret :
       {GOOGLE_KEY, std::string("gsk_groq_secret"), std::string("sk-openai-secret")}) {
    EXPECT_EQ(shown.body.find(secret), std::string::npos);
  }

  // The page shows the masked record, the user changes the theme and saves it unchanged.
  json edited = body_of(shown);
  edited["theme"] = "light";
  ASSERT_EQ(daemon.post("/api/settings", edited.dump()).status, 200);
  const json stored = json::parse(read_text(daemon.settings_path()));
  EXPECT_EQ(stored["api_key"], GOOGLE_KEY);
  EXPECT_EQ(stored["gemini_key"], GOOGLE_KEY);
  EXPECT_EQ(stored["groq_key"], "gsk_groq_secret");
  EXPECT_EQ(stored["openai_key"], "sk-openai-secret");
  EXPECT_EQ(stored["theme"], "light");

  // A mask of another length, or of an empty stored key, is taken as typed.
  edited["openai_key"] = "****cret";
  edited["openrouter_key"] = "";
  ASSERT_EQ(daemon.post("/api/settings", edited.dump()).status, 200);
  EXPECT_EQ(json::parse(read_text(daemon.settings_path()))["openai_key"], "****cret");
}

TEST(SettingsApi, RejectedBodiesChangeNothing) {
  Daemon::Setup setup;
  setup.settings_text = R"({"theme":"light","gemini_key":"AIzaSyOLD"})";
  Daemon daemon(setup);
  const std::string before = read_text(daemon.settings_path());
  std::vector<std::string> bodies{R"({"voice_output":"yes"})",
                                  R"({"provider":null})",
                                  R"({"temperature":"0.7"})",
                                  R"({"theme":"a","theme":"b"})",
                                  "[]",
                                  "not json",
                                  "",
                                  R"({"theme":"x"} trailing)",
                                  "{\"theme\":\"\xff\"}"};
  // Oversized members: each one byte over its limit.
  const std::vector<std::string> short_members{
      "api_key", "gemini_key", "openrouter_key", "openai_key", "groq_key",
      "model",   "provider",   "theme",          "voice_lang", "endpoint"};
  for (const auto& member : short_members) {
    bodies.push_back(json{{member, std::string(257, 'k')}}.dump());
  }
  bodies.push_back(json{{"system_prompt", std::string(16 * 1024 + 1, 'p')}}.dump());
  for (const auto& body : bodies) {
    const Reply reply = daemon.post("/api/settings", body);
    EXPECT_EQ(reply.status, 400) << body.substr(0, 40);
    EXPECT_EQ(reply.body, R"({"error":"Invalid settings payload"})");
    EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=UTF-8");
    EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "*");
  }
  EXPECT_EQ(read_text(daemon.settings_path()), before);
  EXPECT_EQ(body_of(daemon.get("/api/settings"))["theme"], "light");
  EXPECT_NE(daemon.program().output().find("[Runner] Refused settings: \"system_prompt\" is too "
                                           "long\n"),
            std::string::npos);

  // Right at the limits the record is stored.
  json largest{{"system_prompt", std::string(16 * 1024, 'p')}};
  for (const auto& member : short_members) largest[member] = std::string(256, 'k');
  EXPECT_EQ(daemon.post("/api/settings", largest.dump()).status, 200);
  EXPECT_EQ(json::parse(read_text(daemon.settings_path()))["groq_key"], std::string(256, 'k'));
}

// A record is only answered as stored when the start-up read of both programs takes it back:
// otherwise the phone shows it saved while both programs run on defaults after a restart.
TEST(SettingsApi, OnlyARecordThatReadsBackIsStored) {
  Daemon::Setup setup;
  setup.settings_text = R"({"theme":"light","gemini_key":"AIzaSyOLD"})";
  Daemon daemon(setup);
  const std::string before = read_text(daemon.settings_path());
  // 16 KiB of characters that are written as \u00XX: six times as long in the file.
  const std::string escaped_prompt(16 * 1024, '\x01');
  const std::vector<std::string> bodies{
      R"({"temperature":1e39})",
      R"({"temperature":-3.5e38})",
      json{{"system_prompt", escaped_prompt}}.dump(),
      json{{"endpoint", std::string("http://127.0.0.1:9") + '\0' + "@192.0.2.1/v1"}}.dump(),
      json{{"endpoint", "http://example.com/v1\r\nX: y"}}.dump(),
      json{{"api_key", "AIzaSyKEY\r\nX-Injected: 1"}}.dump(),
      json{{"model", "gemini-3.8-flash\n"}}.dump(),
      json{{"voice_lang", "en\x7f"}}.dump(),
  };
  for (const auto& body : bodies) {
    const Reply reply = daemon.post("/api/settings", body);
    EXPECT_EQ(reply.status, 400) << body.substr(0, 60);
    EXPECT_EQ(reply.body, R"({"error":"Invalid settings payload"})");
  }
  EXPECT_EQ(read_text(daemon.settings_path()), before);

  // What is stored reads back whole through the start-up read: a prompt of control characters
  // whose escaped form still fits, line breaks and tabs in it, an extreme finite temperature.
  const std::string fitting_prompt = std::string(10 * 1024, '\x02') + "\n\tend";
  const Reply stored = daemon.post(
      "/api/settings",
      json{{"system_prompt", fitting_prompt}, {"temperature", 3.4e38}, {"theme", "light"}}.dump());
  ASSERT_EQ(stored.status, 200);
  const AiSettings loaded = load_daemon_settings(daemon.settings_path());
  EXPECT_EQ(loaded.system_prompt, fitting_prompt);
  EXPECT_EQ(loaded.temperature, 3.4e38f);
  EXPECT_EQ(loaded.theme, "light");
}

TEST(SettingsApi, AdoptsWhatTheAppWroteMeanwhile) {
  Daemon::Setup setup;
  setup.settings_text =
      R"({"provider":"gemini","gemini_key":"AIzaSyGEMINI","openai_key":"sk-OPENAI"})";
  Daemon daemon(setup);
  const json shown = body_of(daemon.get("/api/settings"));
  EXPECT_EQ(shown["provider"], "gemini");

  // The app switches the provider (its write drops "temperature") while the page is open.
  {
    std::ofstream file(daemon.settings_path() + ".new");
    file << R"({"provider":"openai","gemini_key":"AIzaSyGEMINI","openai_key":"sk-OPENAI",)"
         << R"("model":"gpt-4o-mini","endpoint":"http://127.0.0.1:1/v1"})";
  }
  std::filesystem::rename(daemon.settings_path() + ".new", daemon.settings_path());
  EXPECT_EQ(body_of(daemon.get("/api/settings"))["provider"], "openai");

  // The page saves what it loaded before: its masked keys still match the adopted keys.
  json saved = shown;
  saved["theme"] = "light";
  ASSERT_EQ(daemon.post("/api/settings", saved.dump()).status, 200);
  const json stored = json::parse(read_text(daemon.settings_path()));
  EXPECT_EQ(stored["openai_key"], "sk-OPENAI");
  EXPECT_EQ(stored["gemini_key"], "AIzaSyGEMINI");

  // A broken file leaves the memory as it is.
  std::ofstream(daemon.settings_path()) << R"({"provider": "gem)";
  EXPECT_EQ(body_of(daemon.get("/api/settings"))["theme"], "light");
}

}  // namespace
}  // namespace zanli::test
