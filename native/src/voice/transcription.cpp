#include "voice/transcription.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <iostream>

#include <nlohmann/json.hpp>

#include "config/overrides.h"
#include "errors/classify_error.h"
#include "process/curl_call.h"
#include "provider/provider.h"
#include "provider/service_reply.h"
#include "text/json_text.h"
#include "text/utf8.h"

namespace zanli {

namespace {

using nlohmann::json;

// Nothing to destroy: the job may still be running while the app's exit handlers run.
constexpr std::array<const char*, 4> TIMEOUT_OPTIONS = {"--connect-timeout", "10", "--max-time",
                                                        "25"};

// The recording, or the failure message for the user.
Result<std::string, std::string> read_recording(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return Result<std::string, std::string>::failure(std::string(RECORDING_NOT_FOUND_MESSAGE));
  }
  auto read_error = [] {
    return Result<std::string, std::string>::failure("Cannot read audio file: " +
                                                     StartError{errno}.text());
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return read_error();
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      auto failed = read_error();
      ::close(fd);
      return failed;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// Gemini's answer: the transcription, or the failure that goes on to the next model.
struct GeminiAttempt {
  std::optional<std::string> text;
  std::optional<std::string> last_error;  // unset: leave the last error as it is
  bool final = false;  // the service declined the recording: no other model or service is asked
};

std::string strip_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return std::string(text);
}

int http_status_of(const ToolOutput& output) {
  return std::atoi(output.stderr_bytes.c_str());
}

GeminiAttempt read_gemini_answer(std::string_view model, const ToolOutput& output) {
  const auto root = parse_json_document(output.stdout_text());
  if (!root) return {std::nullopt, std::string(NO_SPEECH_MESSAGE)};

  if (const auto error = find_service_error(*root)) {
    ExplainedError explained = explain_service_error(ProviderName::Gemini, *error, "Gemini Error",
                                                     model, http_status_of(output));
    switch (explained.cause) {
      case ErrorCause::Busy:
      case ErrorCause::ModelMissing:
      case ErrorCause::RateLimited:
        std::cout << "[Auto-Heal] Gemini model " << model
                  << " unavailable for audio, trying fallback...\n"
                  << std::flush;
        // A used-up quota is worth saying if no other model answers; a busy or retired model
        // leaves the last error as it is.
        if (explained.cause == ErrorCause::RateLimited) {
          return {std::nullopt, std::move(explained.text)};
        }
        return {};
      case ErrorCause::Region:
        // Every model and upload is refused alike where the service is not offered.
        return {std::nullopt, std::move(explained.text), true};
      default:
        return {std::nullopt, std::move(explained.text)};
    }
  }

  for (const std::string& part : gemini_reply_texts(*root)) {
    std::string text = strip_quotes(trim(part));
    if (!text.empty()) return {std::move(text), std::nullopt};
  }
  // Blocked or stopped without text: the same upload would be declined again.
  const GeminiReply reply = read_gemini_reply(*root);
  const std::string& reason = reply.block_reason.empty() ? reply.finish_reason : reply.block_reason;
  if (!reason.empty()) return {std::nullopt, gemini_declined_message(reason), true};
  return {std::nullopt, std::string(NO_SPEECH_MESSAGE)};
}

GeminiAttempt try_gemini(const std::string& key, std::string_view model, const std::string& body) {
  CurlCall call;
  call.options = {"-4", "-s", "-X", "POST"};
  call.options.insert(call.options.end(), TIMEOUT_OPTIONS.begin(), TIMEOUT_OPTIONS.end());
  // The HTTP status goes to standard error, apart from the reply.
  call.options.insert(call.options.end(), {"-w", "%{stderr}%{http_code}"});
  // The key goes in a header, as the service recommends: a URL ends up in logs.
  call.url = gemini_api_root() + "/v1beta/models/" + std::string(model) + ":generateContent";
  call.headers = {"Content-Type: application/json", "x-goog-api-key: " + key};
  call.body = body;
  const RunResult run = run_curl(call);
  // The exit status is not looked at: a time-out leaves no output, read as no speech.
  if (!run) return {std::nullopt, std::string(GEMINI_NETWORK_MESSAGE)};
  return read_gemini_answer(model, *run);
}

TranscriptionResult transcribe_with_whisper(const std::string& key, const std::string& wav_path) {
  CurlCall call;
  call.options = {"-4", "-s", "-X", "POST"};
  call.options.insert(call.options.end(), TIMEOUT_OPTIONS.begin(), TIMEOUT_OPTIONS.end());
  call.options.insert(call.options.end(), {"-w", "%{stderr}%{http_code}"});
  call.url = openai_base_url() + "/audio/transcriptions";
  call.headers = {"Authorization: Bearer " + key};
  call.form_fields = {"file=@" + wav_path, "model=" + std::string(WHISPER_MODEL)};
  const RunResult run = run_curl(call);
  if (!run) return TranscriptionResult::failure(curl_start_error_text(run.error()));
  if (!run->success()) {
    return TranscriptionResult::failure("Transcription failed (curl code " + run->code_text() +
                                        ")");
  }
  const json root = parse_json_document(run->stdout_text()).value_or(json::value_t::discarded);
  if (root.is_discarded()) return TranscriptionResult::failure(std::string(NO_SPEECH_MESSAGE));
  if (root.is_object() && root.contains("error")) {
    const ServiceError error = find_service_error(root).value_or(ServiceError{});
    return TranscriptionResult::failure(explain_service_error(ProviderName::OpenAi, error,
                                                              "Whisper Error", WHISPER_MODEL,
                                                              http_status_of(*run))
                                            .text);
  }
  if (root.is_object() && root.contains("text") && root["text"].is_string()) {
    std::string text = trim_copy(root["text"].get<std::string>());
    if (!text.empty()) return TranscriptionResult::recognised(std::move(text));
  }
  return TranscriptionResult::failure(std::string(NO_SPEECH_MESSAGE));
}

}  // namespace

std::string gemini_declined_message(std::string_view reason) {
  return "Gemini declined to transcribe this recording: " + std::string(stop_reason_words(reason)) +
         ".";
}

std::vector<std::string> audio_model_chain(const AiSettings& settings) {
  std::vector<std::string> chain;
  // The model the user chose answers dictation too when it is a Gemini model; Gemma takes no audio.
  if (provider_name(settings.provider) == ProviderName::Gemini &&
      starts_with(settings.model, "gemini")) {
    chain.push_back(settings.model);
  }
  for (const std::string_view model : AUDIO_MODEL_CHAIN) {
    if (chain.empty() || chain.front() != model) chain.emplace_back(model);
  }
  return chain;
}

std::string no_voice_key_message() {
  return "Voice dictation requires Google Gemini (Free) or OpenAI.\n\U0001F449 Scan [SELECT] with "
         "your phone to add a free Gemini key (" +
         std::string(GOOGLE_AI_STUDIO_HOST) + ")!";
}

TranscriptionKeys transcription_keys(const AiSettings& settings) {
  // The stand-in "api_key" serves the service its prefix belongs to, never both.
  const auto key_for = [&settings](ProviderName provider) -> std::optional<std::string> {
    std::string key = choose_api_key(settings, provider, LegacyKey::ByPrefix);
    if (key.empty()) return std::nullopt;
    return key;
  };
  return {key_for(ProviderName::Gemini), key_for(ProviderName::OpenAi)};
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char ALPHABET[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto byte = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) out += ALPHABET[(group >> shift) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t group = byte(i) << 16;
    if (rest == 2) group |= byte(i + 1) << 8;
    out += ALPHABET[(group >> 18) & 63];
    out += ALPHABET[(group >> 12) & 63];
    out += rest == 2 ? ALPHABET[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string gemini_audio_body(std::string_view wav_bytes) {
  // Written by hand: the service sees keys in sorted order, so "data" comes before "mimeType".
  return R"({"contents":[{"parts":[{"text":)" + json_quote(TRANSCRIBE_PROMPT) +
         R"(},{"inlineData":{"data":")" + base64_encode(wav_bytes) +
         R"(","mimeType":"audio/wav"}}]}]})";
}

TranscriptionResult transcribe_recording(const AiSettings& settings, const std::string& wav_path) {
  auto recording = read_recording(wav_path);
  if (!recording) return TranscriptionResult::failure(recording.error());
  if (recording->size() < MIN_RECORDING_BYTES) {
    return TranscriptionResult::failure(std::string(SILENT_RECORDING_MESSAGE));
  }

  const TranscriptionKeys keys = transcription_keys(settings);
  std::string last_error;
  if (keys.gemini) {
    const std::string body = gemini_audio_body(*recording);
    for (const std::string& model : audio_model_chain(settings)) {
      GeminiAttempt attempt = try_gemini(*keys.gemini, model, body);
      if (attempt.text) return TranscriptionResult::recognised(std::move(*attempt.text));
      if (attempt.final) return TranscriptionResult::failure(std::move(*attempt.last_error));
      if (attempt.last_error) last_error = std::move(*attempt.last_error);
    }
    if (!last_error.empty() && !keys.openai) return TranscriptionResult::failure(last_error);
  }
  if (keys.openai) return transcribe_with_whisper(*keys.openai, wav_path);
  return TranscriptionResult::failure(no_voice_key_message());
}

}  // namespace zanli
