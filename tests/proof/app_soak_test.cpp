// The real app in simulator mode, under the sanitizers of this build, driven by random buttons,
// command files and settings rewrites while its services answer from a local fake: it must
// neither crash nor leak, and its resident memory must stay flat once warmed up.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "files/files.h"
#include "proof/proof_support.h"
#include "settings/ai_settings.h"
#include "support/fake_http_server.h"
#include "support/process.h"

namespace zanli::test {
namespace {

// Resident set of a process in kB (0 when it is gone).
long resident_kb(pid_t pid) {
  const std::optional<std::string> status = read_file("/proc/" + std::to_string(pid) + "/status");
  if (!status) return 0;
  const auto at = status->find("VmRSS:");
  if (at == std::string::npos) return 0;
  return std::strtol(status->c_str() + at + 6, nullptr, 10);
}

// Answers for every service the app calls: chat in both forms, model lists, speech audio and an
// update manifest that is never newer (an install would end the run).
void script_services(FakeHttpServer& services) {
  const auto reply = [](int status, std::string body, std::string type = "application/json") {
    ScriptedResponse r;
    r.status = status;
    r.body = std::move(body);
    r.content_type = std::move(type);
    return r;
  };
  services.on("", [reply](const RecordedRequest& request) {
    const std::string path = request.path();
    if (path.find(":streamGenerateContent") != std::string::npos) {
      return reply(
          200,
          "data: "
          R"({"candidates":[{"content":{"parts":[{"text":"A fake answer that is long )"
          R"(enough to wrap over a few lines "}]}}]})"
          "\r\n\r\ndata: "
          R"({"candidates":[{"content":{"parts":[{"text":"of the chat bubble. 🤖 Ünïcödé )"
          R"(too."}]},"finishReason":"STOP"}]})"
          "\r\n\r\n",
          "text/event-stream");
    }
    if (path.find("/chat/completions") != std::string::npos) {
      return reply(200,
                   "data: "
                   R"({"choices":[{"delta":{"content":"fake answer"},"finish_reason":"stop"}]})"
                   "\n\ndata: [DONE]\n\n",
                   "text/event-stream");
    }
    if (path.find("/models") != std::string::npos) {
      return reply(200, R"({"data":[{"id":"gpt-4o-mini"}],"models":[]})");
    }
    if (path.find("/ota/") != std::string::npos) {
      return reply(200,
                   R"({"version":"0.0.1","name":"old","changelog":"- nothing","download_url":"",)"
                   R"("size_mb":1.0})");
    }
    if (path.find("translate_tts") != std::string::npos) {
      return reply(200, std::string(512, '\xff'), "audio/mpeg");
    }
    return reply(404, R"({"error":{"code":404,"message":"not here"}})");
  });
}

// Console audio tools as stand-ins that succeed (the recorder waits to be stopped).
std::string stand_in_tools(const TempDir& dir) {
  for (const char* tool : {"tinymix", "amixer", "ffmpeg", "aplay", "mpg123", "tinycap"}) {
    write_script(dir.file(tool), "#!/bin/sh\nexit 0\n");
  }
  write_script(dir.file("arecord"), "#!/bin/sh\nexec sleep 30\n");
  return dir.path();
}

const std::vector<std::uint16_t> BUTTON_KEYS = {
    103, 108, 105, 106,  // D-pad
    305, 304, 308, 307,  // A B X Y
    310, 311, 312, 313,  // L1 R1 L2 R2
    314, 315,            // Select Start (MENU is left out: it ends the app)
    115, 114, 14,  57,   // volume, backspace, space
};

const std::vector<std::string> COMMANDS = {
    "chat",
    "voice",
    "clear",
    "prompts",
    "keyboard",
    "companion",
    "mock_chat",
    " ask:tell me something\n",
    "ask:",
    "ask:" + std::string(3000, 'w'),
    "nonsense",
    "",
    "\xff\xfe not text",
    "ask:\xc3\x28 broken",
};

std::string random_settings_text(std::mt19937& random) {
  std::uniform_int_distribution<int> pick(0, 9);
  AiSettings s = default_settings();
  s.gemini_key = "AIzaSySoakKey000000000000000000000000";
  if (pick(random) < 5) s.provider = "openai";
  if (pick(random) < 5) s.openai_key = "sk-soak" + std::to_string(pick(random));
  s.theme = pick(random) < 5 ? "dark" : "light";
  s.voice_output = pick(random) < 3;
  s.voice_lang = pick(random) < 5 ? "auto" : "en";
  switch (pick(random)) {
    case 0:
      return "{";
    case 1:
      return "[]";
    case 2:
      return R"({"provider": 3})";
    case 3:
      return "\xff\xfe{}";
    case 4:
      return "";
    default:
      return format_settings(s, SettingsFlavor::App);
  }
}

TEST(AppSoak, RandomButtonsCommandsAndSettingsWithoutCrashLeakOrGrowth) {
  ::signal(SIGPIPE, SIG_IGN);
  // 60 s is about 3 600 frames; ZANLI_SOAK_SECONDS=1700 is the 100 000-frame run.
  const long seconds = env_number("ZANLI_SOAK_SECONDS", 60);
  SimulatedConsole console;
  FakeHttpServer services;
  script_services(services);
  TempDir tools;
  AiSettings start = default_settings();
  start.gemini_key = "AIzaSySoakKey000000000000000000000000";
  ASSERT_TRUE(save_settings(console.settings_path(), start, SettingsFlavor::App));

  auto env = console.env(services.base_url());
  env["PATH"] = stand_in_tools(tools) + ":" + std::getenv("PATH");
  // A small quarantine keeps the sanitizer's own memory from hiding or faking growth.
  env["ASAN_OPTIONS"] = "quarantine_size_mb=8:detect_leaks=1:abort_on_error=0";
  RunningProgram app(ZANLI_NATIVE_BIN, {}, env, console.work.path());
  ASSERT_TRUE(app.wait_for_output("[Input] Opened input device", 60s)) << app.output();
  InputWriter input(console.input_device());
  ASSERT_TRUE(input.is_open());

  std::mt19937 random(4242);
  std::uniform_int_distribution<std::size_t> button(0, BUTTON_KEYS.size() - 1);
  std::uniform_int_distribution<std::size_t> command(0, COMMANDS.size() - 1);
  std::uniform_int_distribution<int> action(0, 99);
  const auto started = std::chrono::steady_clock::now();
  const auto end = started + std::chrono::seconds(seconds);
  std::vector<long> samples;  // one a second
  auto next_sample = started + 1s;
  while (std::chrono::steady_clock::now() < end) {
    const int a = action(random);
    if (a < 80) {
      input.send(key_press(BUTTON_KEYS[button(random)]));
    } else if (a < 90) {
      console.tmp.write("zanli_ai_cmd", COMMANDS[command(random)]);
    } else if (a < 95) {
      write_file_atomically(console.settings_path(), random_settings_text(random));
    } else {
      write_file(console.settings_path(), random_settings_text(random));  // seen half-written
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + action(random) % 40));
    if (std::chrono::steady_clock::now() >= next_sample) {
      ASSERT_TRUE(app.running()) << app.output() << app.error_output();
      samples.push_back(resident_kb(app.pid()));
      next_sample += 1s;
    }
  }

  app.signal(SIGTERM);
  const int status = app.wait(60s);
  const std::string errors = app.error_output();
  EXPECT_EQ(status, 0) << app.output().substr(0, 4000) << errors;
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
  EXPECT_NE(app.output().find("ZANLI-AI closed cleanly."), std::string::npos);
  EXPECT_GT(services.request_count(), 0u);

  // Flat after warm-up: the last third of the run stays within a margin of the first third's
  // peak.
  ASSERT_GE(samples.size(), 6u);
  const std::size_t third = samples.size() / 3;
  const long warm_peak = *std::max_element(samples.begin(), samples.begin() + long(third));
  const long late_peak = *std::max_element(samples.end() - long(third), samples.end());
  std::string trace;
  for (long kb : samples) trace += std::to_string(kb / 1024) + " ";
  RecordProperty("rss_mb_each_second", trace);
  RecordProperty("service_requests", static_cast<int>(services.request_count()));
  RecordProperty("rss_warm_kb", static_cast<int>(warm_peak));
  RecordProperty("rss_late_kb", static_cast<int>(late_peak));
  EXPECT_LE(late_peak, warm_peak + warm_peak / 10 + 16 * 1024)
      << "resident memory grew from " << warm_peak << " kB to " << late_peak << " kB";
}

}  // namespace
}  // namespace zanli::test
