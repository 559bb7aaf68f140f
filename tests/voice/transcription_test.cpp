/*
 * Runs voice dictation end to end against a fake HTTP server on loopback. Environment variables
 * point the Gemini and OpenAI roots at the server, a recording file is written, and each test
 * checks both the result of transcribe_recording and the exact requests it sent. The tests pin
 * down the order of steps: file checks before any request, then the chat's own Gemini model if
 * usable, then the built-in chain of three models, and Whisper only when an OpenAI key exists and
 * no Gemini reply settled the dictation. Smaller tests cover base64, the Gemini request body, key
 * selection and the model chain.
 */
#include "voice/transcription.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "errors/classify_error.h"
#include "support/fake_http_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "voice/voice_recorder.h"
#include "voice_fixture.h"

namespace zanli {
namespace {

using test::FakeHttpServer;
using test::IsolatedEnvironment;
using test::ScriptedResponse;

// Wraps a parts array in the candidates and content shape of a Gemini answer, so each case varies
// only the parts.
std::string gemini_text(const std::string& parts_json) {
  return R"({"candidates":[{"content":{"parts":)" + parts_json + "}}]}";
}
// The text is pasted into the JSON unescaped, so callers must pass already-escaped quotes, as the
// dictation test does.
ScriptedResponse gemini_says(const std::string& text) {
  return test::respond(200, gemini_text(R"([{"text":")" + text + R"("}])"));
}
// The HTTP status is repeated as the error code, which matches the service's own error object.
ScriptedResponse gemini_error(int status, const std::string& message) {
  return test::respond(status, R"({"error":{"code":)" + std::to_string(status) + R"(,"message":")" +
                                   message + R"(","status":"X"}})");
}

// A fake Gemini and Whisper service on loopback and a recording of the given
// size.
struct Services {
  IsolatedEnvironment env;
  FakeHttpServer server;
  std::string wav;

  // The default 4096 bytes is above the 512-byte minimum shown in FileChecksComeFirst, so the
  // recording passes the silence check and reaches the services.
  explicit Services(std::size_t recording_bytes = 4096) {
    // Both services go to the same fake server. The OpenAI root ends in /v1, so Whisper requests
    // arrive at the WHISPER path.
    env.set("ZANLI_GEMINI_API_ROOT", server.base_url());
    env.set("ZANLI_OPENAI_BASE_URL", server.base_url() + "/v1");
    // The recording is filled with 'R' bytes so the Whisper upload can be searched for its exact
    // content.
    wav = env.tmp().write("zanli_voice.wav", std::string(recording_bytes, 'R'));
  }
  // Returns the request paths in arrival order, which shows which models were tried and in what
  // sequence.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& request : server.requests()) out.push_back(request.path());
    return out;
  }
};

// Starts from the default settings and changes only the three key fields, so each test states
// which key each service may use.
AiSettings keys(const std::string& api_key, const std::string& gemini_key,
                const std::string& openai_key) {
  AiSettings settings = default_settings();
  settings.api_key = api_key;
  settings.gemini_key = gemini_key;
  settings.openai_key = openai_key;
  return settings;
}

const std::string MODEL_PATH = "/v1beta/models/";
// The built-in chain, in the order tried when the chat's own model is not a usable Gemini model.
const std::string FIRST = MODEL_PATH + "gemini-3.8-flash:generateContent";
const std::string SECOND = MODEL_PATH + "gemini-3.5-flash-lite:generateContent";
const std::string THIRD = MODEL_PATH + "gemini-3.7-flash:generateContent";
const std::string WHISPER = "/v1/audio/transcriptions";

// The first six cases show the '=' padding for one and two leftover bytes. The explicit length of
// 3 on the last two means the input is taken by its size, not up to a NUL.
TEST(Base64, StandardAlphabetWithPadding) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00", 3), "//4A"},
      {std::string("\x00\x10\x83", 3), "ABCD"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(base64_encode(bytes), text);
}

TEST(GeminiAudioBody, CompactWithSortedKeys) {
  // The body must match byte for byte: compact JSON with no spaces, the prompt part before the
  // audio part, and within the inline data "data" sorted before "mimeType".
  EXPECT_EQ(gemini_audio_body("foobar"),
            R"({"contents":[{"parts":[{"text":"Transcribe the spoken words in this audio )"
            R"(accurately. Return only the transcription text, nothing else."},{"inlineData":)"
            R"({"data":"Zm9vYmFy","mimeType":"audio/wav"}}]}]})");
}

TEST(TranscriptionKeys, GeminiAndOpenAiKeysFromTheSettings) {
  struct Case {
    AiSettings settings;
    std::optional<std::string> gemini, openai;
  };
  // Keys are trimmed, and a key that is all blanks counts as absent. A shared api_key like
  // "AIzaMain" fills the Gemini slot and one like "sk-main" the OpenAI slot. A dedicated
  // gemini_key or openai_key wins over the shared key for its own service.
  const std::vector<Case> cases = {
      {keys("", "", ""), std::nullopt, std::nullopt},
      {keys(" AIzaMain ", "", ""), "AIzaMain", std::nullopt},
      {keys("sk-main", "", ""), std::nullopt, "sk-main"},
      {keys("sk-main", " AIzaG ", ""), "AIzaG", "sk-main"},
      {keys("AIzaMain", "", " sk-o "), "AIzaMain", "sk-o"},
      {keys("sk-main", "", "sk-o"), std::nullopt, "sk-o"},
      {keys("  ", "   ", "  "), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = transcription_keys(c.settings);
    EXPECT_EQ(found.gemini, c.gemini) << c.settings.api_key << "/" << c.settings.gemini_key;
    EXPECT_EQ(found.openai, c.openai) << c.settings.api_key << "/" << c.settings.openai_key;
  }
}

TEST(TranscribeRecording, DictationRecordedAndSentToGemini) {
  Services services;
  test::ToolStandIns tools(services.env, test::original_path());
  tools.add("tinymix");
  tools.add("amixer");
  // The recorder stand-in writes a real recording, then runs until it is
  // killed.
  const std::string& speech = test::audio_fixtures().short_wav;
  tools.add("arecord", "for a; do out=\"$a\"; done\ncp '" + speech + "' \"$out\"\nexec sleep 600");
  // The spaces and escaped quotes around the answer must be gone from the result, so Gemini's text
  // is trimmed and its surrounding quotes stripped.
  services.server.on(FIRST, gemini_says(R"(  \"hello world\"  )"));

  VoiceRecorder recorder = start_recording(voice_wav_path());
  ASSERT_TRUE(recorder.process);
  const auto expected_size = std::filesystem::file_size(speech);
  // Waits until the copy has its full size, so stopping cannot cut the recording short.
  ASSERT_TRUE(test::wait_until([&] {
    std::error_code error;
    return std::filesystem::file_size(voice_wav_path(), error) == expected_size;
  }));
  // Stopping clears the recorder's process handle, as the next check confirms.
  stop_recording(recorder);
  EXPECT_FALSE(recorder.process);

  // Only the dedicated keys are set. The OpenAI key must go unused because the first Gemini model
  // answered.
  const auto result = transcribe_recording(keys("", "AIzaGem", "sk-open"), voice_wav_path());
  EXPECT_EQ(result, TranscriptionResult::recognised("hello world"));

  // Gemini answered, so Whisper was never asked.
  const auto requests = services.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path(), FIRST);
  EXPECT_EQ(requests[0].query(), "");
  EXPECT_EQ(requests[0].header("x-goog-api-key"), "AIzaGem");
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  // The independent encoder: coreutils' base64 of the file as recorded.
  const test::TempDir scratch;
  ASSERT_EQ(std::system(
                ("base64 -w0 '" + voice_wav_path() + "' > '" + scratch.file("b64") + "'").c_str()),
            0);
  EXPECT_EQ(requests[0].body,
            R"({"contents":[{"parts":[{"text":"Transcribe the spoken words in this audio )"
            R"(accurately. Return only the transcription text, nothing else."},{"inlineData":)"
            R"({"data":")" +
                test::read_all(scratch.file("b64")) + R"(","mimeType":"audio/wav"}}]}]})");

  const auto calls = tools.log();
  const std::vector<std::string> expected_calls = {
      "tinymix|-D|0|set|4|28",
      "tinymix|-D|0|set|5|28",
      "tinymix|-D|0|set|8|200|200",
      "tinymix|-D|0|set|11|1",
      "tinymix|-D|0|set|12|1",
      "amixer|sset|MIC1 gain volume|28",
      "amixer|sset|MIC2 gain volume|28",
      "amixer|sset|ADC volume|200",
      "amixer|sset|ADCL Input MIC1 Boost|on",
      "amixer|sset|ADCR Input MIC2 Boost|on",
      "arecord|-D|default|-f|S16_LE|-r|16000|-c|1|-t|wav|" + voice_wav_path(),
  };
  EXPECT_EQ(calls, expected_calls);
}

TEST(TranscribeRecording, FileChecksComeFirst) {
  Services services;
  const AiSettings settings = keys("", "AIzaGem", "");
  // Every model path answers "fine". The zero request count below therefore proves the first three
  // failures were decided from the file alone.
  services.server.on(MODEL_PATH, gemini_says("fine"), true);

  EXPECT_EQ(transcribe_recording(settings, services.env.tmp().file("missing.wav")),
            TranscriptionResult::failure(std::string(RECORDING_NOT_FOUND_MESSAGE)));
  // A directory passes the existence check but fails on read, and the OS error text is carried
  // into the message.
  EXPECT_EQ(transcribe_recording(settings, services.env.tmp().path()),
            TranscriptionResult::failure("Cannot read audio file: Is a directory (os error 21)"));
  // 511 bytes is reported as silent, while the 512-byte file below goes on to the service, so 512
  // bytes is the smallest recording sent.
  const std::string short_file = services.env.tmp().write("short.wav", std::string(511, 'x'));
  EXPECT_EQ(transcribe_recording(settings, short_file),
            TranscriptionResult::failure(std::string(SILENT_RECORDING_MESSAGE)));
  EXPECT_EQ(services.server.request_count(), 0u);

  const std::string enough = services.env.tmp().write("enough.wav", std::string(512, 'x'));
  EXPECT_EQ(transcribe_recording(settings, enough), TranscriptionResult::recognised("fine"));
  EXPECT_EQ(services.server.request_count(), 1u);
}

TEST(TranscribeRecording, UnavailableGeminiModelsFallBackToWhisper) {
  // 2000 bytes, so the whole upload can be found in the multipart body below.
  Services services(2000);
  services.server.on(FIRST, gemini_error(503, "The model is overloaded."));
  // This 404 reply is an array of error objects, and it still counts as an unavailable model, so
  // the chain moves on.
  services.server.on(SECOND, test::respond(404, R"([{"error":{"code":404,"message":"gone"}}])"));
  services.server.on(THIRD, gemini_error(429, "This model is experiencing high demand"));
  services.server.on(WHISPER, test::respond(200, R"({"text":"  from whisper \n"})"));

  // Each fallback is announced on stdout with the model's name, which the loop below checks for
  // all three.
  testing::internal::CaptureStdout();
  const auto result = transcribe_recording(keys("", "AIzaGem", "sk-open"), services.wav);
  const std::string printed = testing::internal::GetCapturedStdout();

  EXPECT_EQ(result, TranscriptionResult::recognised("from whisper"));
  EXPECT_EQ(services.paths(), (std::vector<std::string>{FIRST, SECOND, THIRD, WHISPER}));
  for (const char* model : {"gemini-3.8-flash", "gemini-3.5-flash-lite", "gemini-3.7-flash"}) {
    EXPECT_NE(printed.find(std::string("[Auto-Heal] Gemini model ") + model +
                           " unavailable for audio, trying fallback...\n"),
              std::string::npos)
        << printed;
  }
  // Whisper gets the OpenAI key as a bearer token and a multipart form naming model whisper-1,
  // with the file under its recorded name.
  const auto whisper = services.server.requests().back();
  EXPECT_EQ(whisper.header("authorization"), "Bearer sk-open");
  EXPECT_NE(whisper.header("content-type").find("multipart/form-data"), std::string::npos);
  EXPECT_NE(whisper.body.find("name=\"model\"\r\n\r\nwhisper-1\r\n"), std::string::npos);
  EXPECT_NE(whisper.body.find("name=\"file\"; filename=\"zanli_voice.wav\""), std::string::npos);
  EXPECT_NE(whisper.body.find(std::string(2000, 'R')), std::string::npos);
}

TEST(TranscribeRecording, AllUnavailableWithoutOpenAiKeyAsksForAKey) {
  Services services;
  // All models are overloaded and there is no OpenAI key. The user is told how to add a key rather
  // than shown the 503.
  services.server.on(MODEL_PATH, gemini_error(503, "UNAVAILABLE"), true);
  const auto result = transcribe_recording(keys("AIzaOnly", "", ""), services.wav);
  EXPECT_EQ(result, TranscriptionResult::failure(no_voice_key_message()));
  EXPECT_EQ(no_voice_key_message(),
            "Voice dictation requires Google Gemini "
            "(Free) or OpenAI.\n\xF0\x9F\x91\x89 Scan "
            "[SELECT] with your phone to add a free "
            "Gemini key (aistudio.google.com)!");
  // All three models are still tried before giving up.
  EXPECT_EQ(services.paths(), (std::vector<std::string>{FIRST, SECOND, THIRD}));
}

TEST(TranscribeRecording, NoKeysSendNothing) {
  Services services;
  // A shared key of one blank trims to nothing, so no service is asked.
  EXPECT_EQ(transcribe_recording(keys(" ", "", ""), services.wav),
            TranscriptionResult::failure(no_voice_key_message()));
  EXPECT_EQ(services.server.request_count(), 0u);
}

TEST(TranscribeRecording, OpenAiStyleApiKeyGoesStraightToWhisper) {
  Services services;
  services.server.on(WHISPER, test::respond(200, R"({"text":"\"quoted\""})"));
  // With only an sk- style key there is no Gemini key, so the Gemini models are skipped.
  EXPECT_EQ(transcribe_recording(keys("sk-only", "", ""), services.wav),
            TranscriptionResult::recognised("\"quoted\""));  // Whisper's quotes are kept
  EXPECT_EQ(services.paths(), std::vector<std::string>{WHISPER});
}

TEST(TranscribeRecording, ServiceErrorIsKeptThroughLaterUnavailableModels) {
  const std::string odd = "Something odd happened";
  {
    Services services;
    // A 401 with an unrecognised message is a real service error. The 503s from the remaining
    // models do not replace it, so its classified message is what the user sees.
    services.server.on(FIRST, gemini_error(401, odd));
    services.server.on(MODEL_PATH, gemini_error(503, "UNAVAILABLE"), true);
    EXPECT_EQ(transcribe_recording(keys("AIzaOnly", "", ""), services.wav),
              TranscriptionResult::failure(classify_error("gemini", odd)));
    EXPECT_EQ(services.paths(), (std::vector<std::string>{FIRST, SECOND, THIRD}));
  }
  {
    // The same with an OpenAI key: Whisper gets its turn.
    Services services;
    // Here the later models return unparseable 200 replies. With an OpenAI key present, a
    // successful Whisper answer replaces the stored Gemini error.
    services.server.on(FIRST, gemini_error(401, "API key not valid. Please pass a valid API key."));
    services.server.on(MODEL_PATH, test::respond(200, "not json"), true);
    services.server.on(WHISPER, test::respond(200, R"({"text":"whisper text"})"));
    EXPECT_EQ(transcribe_recording(keys("AIzaOnly", "", "sk-o"), services.wav),
              TranscriptionResult::recognised("whisper text"));
    EXPECT_EQ(services.paths(), (std::vector<std::string>{FIRST, SECOND, THIRD, WHISPER}));
  }
}

TEST(TranscribeRecording, GeminiAnswerShapes) {
  struct Case {
    std::string body;
    TranscriptionResult result;
  };
  const std::string no_speech(NO_SPEECH_MESSAGE);
  // Parts marked as thought are skipped and the text is trimmed. Text that is only quotes, or a
  // body with no usable candidates, means no speech. A candidate without parts is passed over for
  // the next one. An error in an array keeps its message, an error without a message becomes
  // "Gemini Error", and an empty body means no speech.
  const std::vector<Case> cases = {
      {gemini_text(R"([{"text":"thinking...","thought":true},{"text":"  spoken  "}])"),
       TranscriptionResult::recognised("spoken")},
      {gemini_text(R"([{"text":"kept","thought":false}])"),
       TranscriptionResult::recognised("kept")},
      {gemini_text(R"([{"text":" \"\" "},{"inline":1}])"), TranscriptionResult::failure(no_speech)},
      {R"({"candidates":[{"content":{}},{"content":{"parts":[{"text":"second"}]}}]})",
       TranscriptionResult::recognised("second")},
      {R"({"candidates":{}})", TranscriptionResult::failure(no_speech)},
      {R"([{"error":{"code":400,"message":"Odd array error"}}])",
       TranscriptionResult::failure(classify_error("gemini", "Odd array error"))},
      {R"({"error":"flat"})",
       TranscriptionResult::failure(classify_error("gemini", "Gemini Error"))},
      {"", TranscriptionResult::failure(no_speech)},
  };
  for (const auto& c : cases) {
    Services services;
    services.server.on(MODEL_PATH, test::respond(200, c.body), true);
    EXPECT_EQ(transcribe_recording(keys("AIzaOnly", "", ""), services.wav), c.result) << c.body;
  }
}

// Every cause a dictation can meet, in the service's official shapes: what the user reads, how
// often the recording went up, and that the next dictation is answered.
TEST(TranscribeRecording, EveryCauseIsSaidInWordsAndTheNextDictationIsAnswered) {
  struct Case {
    std::string name;
    ScriptedResponse answer;
    std::string message;
    std::size_t uploads;
    bool openai_key;  // Whisper could answer, but is not asked for a reply that settles it
  };
  // uploads is 1 where one reply settles the dictation for every model, and 3 where each model in
  // the chain is tried in turn.
  const std::vector<Case> cases = {
      {"prompt blocked",
       test::respond(200, R"({"promptFeedback":{"blockReason":"PROHIBITED_CONTENT"},)"
                          R"("usageMetadata":{"promptTokenCount":900}})"),
       "Gemini declined to transcribe this recording: the service does not allow this content.", 1,
       true},
      {"stopped for safety without text",
       test::respond(200, R"({"candidates":[{"finishReason":"SAFETY","index":0}]})"),
       "Gemini declined to transcribe this recording: the service's safety filter stopped it.", 1,
       true},
      {"stopped for the language",
       test::respond(200, R"({"candidates":[{"finishReason":"LANGUAGE","index":0}]})"),
       "Gemini declined to transcribe this recording: the model does not support this language.", 1,
       true},
      // Where the service is not offered, every model refuses alike: one upload.
      {"region",
       test::respond(400, R"({"error":{"code":400,"message":"User location is not supported )"
                          R"(for the API use.","status":"FAILED_PRECONDITION"}})"),
       "⚠️ Google Gemini is not available in the region this console connects from.\n\n👉 "
       "Press "
       "[L1]/[R1] to use the other service.",
       1, true},
      // A quota reply is Gemini's, whatever provider the chat uses: never OpenAI's credits.
      {"free-tier quota",
       test::respond(429, R"({"error":{"code":429,"message":"You exceeded your current quota, )"
                          R"(please check your plan and billing details.",)"
                          R"("status":"RESOURCE_EXHAUSTED"}})"),
       classify_error("gemini", "exceeded your current quota"), 3, false},
      {"quota with limit 0",
       test::respond(429, R"({"error":{"code":429,"message":"You exceeded your current quota.\n)"
                          R"(* Quota exceeded for metric: generativelanguage.googleapis.com/)"
                          R"(generate_content_free_tier_requests, limit: 0, model: x",)"
                          R"("status":"RESOURCE_EXHAUSTED"}})"),
       "⚠️ This key has no free quota for the model gemini-3.7-flash (its limit is 0), so "
       "waiting "
       "does not help.\n\n👉 Choose another model on the phone (scan [SELECT]), or press "
       "[L1]/[R1] to switch provider.",
       3, false},
      {"internal error",
       test::respond(500, R"({"error":{"code":500,"message":"An internal error has occurred. )"
                          R"(Please retry or report in https://developers.generativeai.google/)"
                          R"(guide/troubleshooting","status":"INTERNAL"}})"),
       "⚠️ Google Gemini had an internal error. Please try again.", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Services services;
    // The failing reply is added once per expected upload, ahead of the follow-up answer. The
    // request count check therefore shows no extra model was tried.
    for (std::size_t i = 0; i < c.uploads; ++i) services.server.on(MODEL_PATH, c.answer);
    services.server.on(MODEL_PATH, gemini_says("next words"), true);
    AiSettings settings = keys("", "AIzaGem", c.openai_key ? "sk-open" : "");
    // With the chat provider set to OpenAI, the chain starts from the built-in models. That is why
    // the limit-0 message names gemini-3.7-flash, the last model tried.
    settings.provider = "openai";
    const auto result = transcribe_recording(settings, services.wav);
    EXPECT_EQ(result, TranscriptionResult::failure(c.message));
    EXPECT_EQ(services.server.request_count(), c.uploads);
    // No raw JSON and no link from the reply may reach the user, including the troubleshooting
    // address in the internal error.
    EXPECT_EQ(result.text.find("{\""), std::string::npos);
    EXPECT_EQ(result.text.find("http"), std::string::npos);

    // A second dictation with the same settings succeeds, so a refusal leaves nothing behind that
    // blocks the next one.
    EXPECT_EQ(transcribe_recording(settings, services.wav),
              TranscriptionResult::recognised("next words"));
  }
}

// The chat's own Gemini model answers dictation first, so a model picked on the phone or kept
// by the auto-heal still transcribes after Google retires the built-in names.
TEST(TranscribeRecording, TheChatsGeminiModelIsAskedFirst) {
  Services services;
  // This route is a path prefix ending in the model name and colon. It matches the full
  // generateContent path checked below.
  services.server.on(MODEL_PATH + "gemini-4.1-flash:", gemini_says("from the chosen model"));
  AiSettings settings = keys("", "AIzaGem", "");
  settings.provider = "gemini";
  settings.model = "gemini-4.1-flash";
  EXPECT_EQ(transcribe_recording(settings, services.wav),
            TranscriptionResult::recognised("from the chosen model"));
  EXPECT_EQ(services.paths(),
            std::vector<std::string>{MODEL_PATH + "gemini-4.1-flash:generateContent"});

  // Gemma takes no audio, and an OpenAI record's model is no Gemini model.
  settings.model = "gemma-3-27b-it";
  // A Gemma chat model is not put in the chain; the built-in order stays as it is.
  EXPECT_EQ(
      audio_model_chain(settings),
      (std::vector<std::string>{"gemini-3.8-flash", "gemini-3.5-flash-lite", "gemini-3.7-flash"}));
  // A chat model already in the chain moves to the front and is not repeated.
  settings.model = "gemini-3.7-flash";
  EXPECT_EQ(
      audio_model_chain(settings),
      (std::vector<std::string>{"gemini-3.7-flash", "gemini-3.8-flash", "gemini-3.5-flash-lite"}));
  // With provider openai the chat model is ignored, even though it names a Gemini model.
  settings.provider = "openai";
  EXPECT_EQ(
      audio_model_chain(settings),
      (std::vector<std::string>{"gemini-3.8-flash", "gemini-3.5-flash-lite", "gemini-3.7-flash"}));
}

TEST(TranscribeRecording, WhisperFailures) {
  struct Case {
    std::optional<ScriptedResponse> answer;  // none: nothing listens
    TranscriptionResult result;
  };
  const std::string no_speech(NO_SPEECH_MESSAGE);
  // Refused connections report the curl code, and a Whisper error message is classified under the
  // gemini label. An error object without a message becomes "Whisper Error". A body that is not
  // JSON, or text that is only blanks, means no speech.
  const std::vector<Case> cases = {
      {std::nullopt, TranscriptionResult::failure("Transcription failed (curl code Some(7))")},
      {test::respond(401, R"({"error":{"message":"Odd whisper failure"}})"),
       TranscriptionResult::failure(classify_error("gemini", "Odd whisper failure"))},
      {test::respond(200, R"({"error":{}})"),
       TranscriptionResult::failure(classify_error("gemini", "Whisper Error"))},
      {test::respond(200, "<html>"), TranscriptionResult::failure(no_speech)},
      {test::respond(200, R"({"text":"   "})"), TranscriptionResult::failure(no_speech)},
  };
  for (const auto& c : cases) {
    Services services;
    if (c.answer) {
      services.server.on(WHISPER, *c.answer);
    } else {
      // Points Whisper at a loopback port with nothing listening, which produces the connection
      // failure of the first case.
      services.env.set("ZANLI_OPENAI_BASE_URL",
                       "http://127.0.0.1:" + std::to_string(test::free_loopback_port()) + "/v1");
    }
    // An sk- style shared key alone sends every case straight to Whisper.
    EXPECT_EQ(transcribe_recording(keys("sk-only", "", ""), services.wav), c.result);
  }
}

}  // namespace
}  // namespace zanli
