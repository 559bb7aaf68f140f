/*
 * Shared helpers for the chat tests, plus the ChatTest fixture. The helpers build reply bodies in
 * each service's shape, and the settings builders set the provider, key, model and the "Be brief."
 * system prompt that expected bodies quote. The fixture's constructor points both service roots at
 * one FakeHttpServer through environment variables and routes progress lines into a vector guarded
 * by a mutex.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "chat/chat_options.h"
#include "settings/ai_settings.h"
#include "support/fake_http_server.h"
#include "support/temp_dir.h"

namespace zanli::test {

// Wraps any body string, JSON or not, in a scripted reply with the given status, 200 by default.
inline ScriptedResponse json_answer(std::string body, int status = 200) {
  ScriptedResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

// The text is pasted in unescaped, so callers pass it already JSON-escaped (for example "\\n" for
// a newline).
inline std::string gemini_text_answer(std::string_view text) {
  return R"({"candidates":[{"content":{"parts":[{"text":")" + std::string(text) +
         R"("}],"role":"model"}}]})";
}

// message is inserted without escaping, like the text in gemini_text_answer.
inline std::string gemini_error(int code, std::string_view message) {
  return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":")" + std::string(message) +
         R"(","status":"X"}})";
}

// The OpenAI-shaped answer; its text is likewise inserted without escaping.
inline std::string openai_text_answer(std::string_view text) {
  return R"({"choices":[{"index":0,"message":{"content":")" + std::string(text) +
         R"(","role":"assistant"}}]})";
}

// Both services pointed at one local fake; progress lines collected instead of printed.
class ChatTest : public ::testing::Test {
 protected:
  // Members are constructed before this body runs, so server.base_url() is ready. The OpenAI root
  // gets /v1 so that paths come out as /v1/chat/completions.
  ChatTest() {
    env.set("ZANLI_GEMINI_API_ROOT", server.base_url());
    env.set("ZANLI_OPENAI_BASE_URL", server.base_url() + "/v1");
    // The chat code may report progress from another thread, as the in-flight test does, so each
    // append takes the mutex.
    options.progress = [this](std::string_view line) {
      std::lock_guard lock(progress_mutex);
      progress.emplace_back(line);
    };
  }

  static AiSettings gemini_settings(std::string model = "gemini-3.8-flash") {
    AiSettings settings = default_settings();
    settings.provider = "gemini";
    settings.gemini_key = "AIzaSyTESTKEY123";
    settings.model = std::move(model);
    settings.system_prompt = "Be brief.";
    return settings;
  }

  static AiSettings openai_settings(std::string model = "gpt-4o-mini") {
    AiSettings settings = default_settings();
    settings.provider = "openai";
    settings.openai_key = "sk-testkey-456";
    settings.model = std::move(model);
    settings.system_prompt = "Be brief.";
    return settings;
  }

  // Returns a copy taken under the lock, so callers can iterate while requests still run.
  std::vector<std::string> progress_lines() {
    std::lock_guard lock(progress_mutex);
    return progress;
  }

  FakeHttpServer server;
  IsolatedEnvironment env;
  ChatOptions options;
  std::mutex progress_mutex;
  std::vector<std::string> progress;
};

}  // namespace zanli::test
