// The real app, started in simulator mode, answering prompts sent through its command file.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "chat_fixture.h"
#include "files/files.h"
#include "settings/ai_settings.h"
#include "support/process.h"

namespace zanli::test {
namespace {

using namespace std::chrono_literals;

class AppChatTest : public ::testing::Test {
 protected:
  AppChatTest() { other_services.set_fallback(json_answer("{}", 404)); }

  void write_settings(const std::string& model) {
    AiSettings settings = default_settings();
    settings.gemini_key = "AIzaSyAPPTESTKEY";
    settings.model = model;
    settings.system_prompt = "Answer in one word.";
    settings.voice_output = false;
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
  void send_command(const std::string& text) {
    const std::string path = tmp_dir.file("zanli_ai_cmd");
    ASSERT_TRUE(write_file_atomically(path, text));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (file_exists(path) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(file_exists(path)) << "the app never took the command";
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
  write_settings("gemini-3.8-flash");
  gemini.on("/v1beta/models/", json_answer(gemini_text_answer("Four")));
  auto app = start_app();

  send_command("ask:What is 2+2?\n");

  ASSERT_TRUE(gemini.wait_for_requests(1, 60s));
  // A second request would come from a fallback or a repair; give it time to show up.
  std::this_thread::sleep_for(1s);
  const auto requests = chat_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target,
            "/v1beta/models/gemini-3.8-flash:generateContent?key=AIzaSyAPPTESTKEY");
  EXPECT_EQ(requests[0].body, R"({"contents":[{"parts":[{"text":"What is 2+2?"}],"role":"user"}],)"
                              R"("generationConfig":{"maxOutputTokens":2048,"temperature":0.7},)"
                              R"("systemInstruction":{"parts":[{"text":"Answer in one word."}]}})");
  EXPECT_EQ(app->output().find("[Gemini]"), std::string::npos) << app->output();
  EXPECT_TRUE(app->running());
}

TEST_F(AppChatTest, HealedModelGoesToTheAppsSettingsFileAndIsUsedNextTime) {
  write_settings("gemini-3.7-flash");
  const std::string retired = gemini_error(404, "models/gemini-3.7-flash is not found");
  for (int i = 0; i < 3; ++i) gemini.on("/v1beta/models/", json_answer(retired));
  gemini.on("/v1beta/models/", json_answer(gemini_text_answer("Four")), /*repeat=*/true);
  // Started from another folder: a relative "settings.json" would be the wrong file.
  auto app = start_app();

  send_command("ask:What is 2+2?");
  ASSERT_TRUE(app->wait_for_output(
      "[Auto-Heal] Gemini model 'gemini-3.7-flash' deprecated, auto-upgrading to "
      "gemini-3.8-flash\n",
      60s))
      << app->output();
  ASSERT_TRUE(gemini.wait_for_requests(4, 60s));
  const auto saved = parse_settings(read_file(settings_path()).value_or(""), SettingsFlavor::App);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->model, "gemini-3.8-flash");
  EXPECT_EQ(saved->gemini_key, "AIzaSyAPPTESTKEY");
  EXPECT_FALSE(file_exists(working_dir.file("settings.json")));

  // The running app adopts the repaired file, so the next prompt starts at the new model.
  send_command("ask:And 3+3?");
  ASSERT_TRUE(gemini.wait_for_requests(5, 60s));
  EXPECT_EQ(chat_requests().back().path(), "/v1beta/models/gemini-3.8-flash:generateContent");
}

}  // namespace
}  // namespace zanli::test
