// The real app, started in simulator mode, answering prompts sent through its command file.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include "chat_fixture.h"
#include "files/files.h"
#include "settings/ai_settings.h"
#include "settings/settings_lock.h"
#include "support/command_file.h"
#include "support/process.h"
#include "support/wait.h"

namespace zanli::test {
namespace {

using namespace std::chrono_literals;

class AppChatTest : public ::testing::Test {
 protected:
  AppChatTest() { other_services.set_fallback(json_answer("{}", 404)); }

  void write_settings(const std::string& model, bool voice_output = false) {
    AiSettings settings = default_settings();
    settings.gemini_key = "AIzaSyAPPTESTKEY";
    settings.model = model;
    settings.system_prompt = "Answer in one word.";
    settings.voice_output = voice_output;
    ASSERT_TRUE(save_settings(settings_path(), settings, SettingsFlavor::App));
  }

  std::string settings_path() const { return app_dir.file("settings.json"); }

  std::unique_ptr<RunningProgram> start_app() {
    const std::string others = other_services.base_url();
    return std::make_unique<RunningProgram>(
        ZANLI_NATIVE_BIN, std::vector<std::string>{},
        std::map<std::string, std::string>{{"TRIMUI_SIMULATOR", "1"},
                                           {"ZANLI_TMP_DIR", tmp_dir.path()},
                                           {"ZANLI_APP_DIR", app_dir.path()},
                                           {"ZANLI_SYSROOT", sysroot.path()},
                                           {"ZANLI_GEMINI_API_ROOT", gemini.base_url()},
                                           {"ZANLI_OPENAI_BASE_URL", others + "/v1"},
                                           {"ZANLI_TTS_ENDPOINT", others + "/tts"},
                                           {"ZANLI_UPDATE_SERVER", others},
                                           {"ZANLI_LOCAL_MANIFEST_URL", others + "/ota"}},
        working_dir.path());
  }

  // Sends one command and waits until the app has taken it.
  void send_command(const std::string& text) const {
    ASSERT_TRUE(test::send_command(tmp_dir.path(), text)) << "the app never took " << text;
  }

  AiSettings saved_settings() const {
    auto saved = parse_settings(read_file(settings_path()).value_or(""), SettingsFlavor::App);
    return saved.ok() ? saved.value() : AiSettings{};
  }

  bool wait_for_saved(const std::function<bool(const AiSettings&)>& condition) const {
    return wait_until([&] { return condition(saved_settings()); });
  }

  std::vector<RecordedRequest> chat_requests() const {
    std::vector<RecordedRequest> found;
    for (const auto& request : gemini.requests()) {
      if (request.path().starts_with("/v1beta/models/")) found.push_back(request);
    }
    return found;
  }

  TempDir tmp_dir, app_dir, sysroot, working_dir;
  FakeHttpServer gemini, other_services;
};

TEST_F(AppChatTest, AskCommandMakesOneWellFormedRequest) {
  // With voice output on, the answer is spoken once the run loop has taken it: by then the chat
  // job has ended, and with it any fallback or repair request it would have made.
  write_settings("gemini-3.8-flash", /*voice_output=*/true);
  gemini.on("/v1beta/models/", json_answer(gemini_text_answer("Four")));
  auto app = start_app();

  send_command("ask:What is 2+2?\n");

  ASSERT_TRUE(app->wait_for_output("[Speech] Fetching 1 chunks for TTS", 60s)) << app->output();
  const auto requests = chat_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/v1beta/models/gemini-3.8-flash:streamGenerateContent?alt=sse");
  EXPECT_EQ(requests[0].header("x-goog-api-key"), "AIzaSyAPPTESTKEY");
  EXPECT_EQ(requests[0].body, R"({"contents":[{"parts":[{"text":"What is 2+2?"}],"role":"user"}],)"
                              R"("generationConfig":{"maxOutputTokens":2048,"temperature":0.7},)"
                              R"("systemInstruction":{"parts":[{"text":"Answer in one word."}]}})");
  EXPECT_EQ(app->output().find("[Gemini]"), std::string::npos) << app->output();
  EXPECT_TRUE(app->running());
}

// Google has retired the three built-in names: the first prompt costs one listing and one
// extra request, every later prompt one request, also after a restart.
TEST_F(AppChatTest, AfterTheBuiltInNamesAreRetiredTheHealedModelIsAskedFromThenOn) {
  write_settings("gemini-3.8-flash");
  gemini.on("/v1beta/models", [](const RecordedRequest& request) {
    if (request.method == "GET") {
      return json_answer(
          R"({"models":[{"name":"models/gemini-4.1-flash","supportedGenerationMethods":)"
          R"(["generateContent","countTokens"]},{"name":"models/gemini-embedding-001",)"
          R"("supportedGenerationMethods":["embedContent"]}]})");
    }
    if (request.path() == "/v1beta/models/gemini-4.1-flash:streamGenerateContent") {
      return json_answer(gemini_text_answer("Four"));
    }
    return json_answer(
        R"({"error":{"code":404,"message":"models/gemini-3.8-flash is not found for API )"
        R"(version v1beta, or is not supported for generateContent.","status":"NOT_FOUND"}})",
        404);
  });
  // Started from another folder: a relative "settings.json" would be the wrong file.
  auto app = start_app();

  send_command("ask:What is 2+2?");
  ASSERT_TRUE(app->wait_for_output(
      "[Auto-Heal] Auto-migrating model from 'gemini-3.8-flash' -> 'gemini-4.1-flash'\n", 60s))
      << app->output();
  ASSERT_TRUE(gemini.wait_for_requests(3, 60s));
  // The run loop saves the repair on its next frame.
  ASSERT_TRUE(wait_for_saved([](const AiSettings& s) { return s.model == "gemini-4.1-flash"; }));
  EXPECT_EQ(saved_settings().gemini_key, "AIzaSyAPPTESTKEY");
  EXPECT_FALSE(file_exists(working_dir.file("settings.json")));
  const auto first = gemini.requests();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].path(), "/v1beta/models/gemini-3.8-flash:streamGenerateContent");
  EXPECT_EQ(first[1].path(), "/v1beta/models");
  EXPECT_EQ(first[2].path(), "/v1beta/models/gemini-4.1-flash:streamGenerateContent");

  // The running app adopts the repaired file, so the next prompt asks the new model only.
  send_command("ask:And 3+3?");
  ASSERT_TRUE(gemini.wait_for_requests(4, 60s));
  EXPECT_EQ(chat_requests().back().path(), "/v1beta/models/gemini-4.1-flash:streamGenerateContent");

  // Start-up repair keeps a Gemini name it does not know, so a restart does not bring the
  // retired one back.
  app->signal(SIGTERM);
  app->wait(30s);
  app = start_app();
  send_command("ask:And 4+4?");
  ASSERT_TRUE(gemini.wait_for_requests(5, 60s));
  EXPECT_EQ(chat_requests().back().path(), "/v1beta/models/gemini-4.1-flash:streamGenerateContent");
  EXPECT_EQ(saved_settings().model, "gemini-4.1-flash");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(gemini.request_count(), 5u);
}

// A key and theme pasted on the phone while a repair is under way survive it: the chat job hands
// the healed model to the run loop, which saves it into the settings current then.
TEST_F(AppChatTest, HealedModelKeepsAKeyAndThemeSavedMeanwhile) {
  write_settings("gemini-3.8-flash");
  gemini.on("/v1beta/models/", json_answer(gemini_error(404, "model not found"), 404), true);
  ScriptedResponse listing = json_answer(R"({"models":[{"name":"models/gemini-3.7-flash",)"
                                         R"("supportedGenerationMethods":["generateContent"]}]})");
  listing.delay = 2s;
  gemini.on("/v1beta/models", listing);
  auto app = start_app();

  send_command("ask:hello");
  ASSERT_TRUE(app->wait_for_output("[Auto-Heal] Model error detected", 60s)) << app->output();
  AiSettings from_phone = saved_settings();
  from_phone.gemini_key = "AIzaSyFROMPHONE";
  from_phone.theme = "light";
  {
    const SettingsFileLock lock(settings_path());  // as the daemon writes it
    ASSERT_TRUE(save_settings(settings_path(), from_phone, SettingsFlavor::Daemon));
  }

  ASSERT_TRUE(
      app->wait_for_output("[Auto-Heal] Auto-migrating model from 'gemini-3.8-flash' -> "
                           "'gemini-3.7-flash'\n",
                           60s))
      << app->output();
  ASSERT_TRUE(wait_for_saved([](const AiSettings& s) { return s.model == "gemini-3.7-flash"; }));
  const AiSettings saved = saved_settings();
  EXPECT_EQ(saved.gemini_key, "AIzaSyFROMPHONE");
  EXPECT_EQ(saved.theme, "light");
}

// curl, started while the app holds its frame buffer, input devices and settings temporary
// files, gets standard input, output and error and nothing else.
TEST_F(AppChatTest, CurlOfAChatInheritsOnlyTheStandardStreams) {
  write_settings("gemini-3.8-flash");
  ScriptedResponse held = json_answer(gemini_text_answer("Four"));
  held.delay = 3s;
  gemini.on("/v1beta/models/", held);
  auto app = start_app();

  send_command("ask:What is 2+2?");
  ASSERT_TRUE(gemini.wait_for_requests(1, 60s));
  const auto curls = child_processes(app->pid(), "curl");
  ASSERT_EQ(curls.size(), 1u);
  // Beyond 0, 1 and 2 curl holds only what it opened itself (its connection); nothing of the
  // parent's, which holds sockets, pipes and files of its own at this moment.
  EXPECT_EQ(inherited_descriptors(curls[0], app->pid()), std::vector<std::string>{});
}

}  // namespace
}  // namespace zanli::test
