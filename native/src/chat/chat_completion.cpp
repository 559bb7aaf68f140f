#include "chat/chat_completion.h"

#include <cstdlib>
#include <optional>

#include "chat/chat_request.h"
#include "chat/reply_excerpt.h"
#include "chat/stream_reply.h"
#include "config/overrides.h"
#include "errors/classify_error.h"
#include "process/curl_call.h"
#include "provider/event_stream.h"
#include "provider/provider.h"
#include "provider/service_reply.h"
#include "text/utf8.h"

namespace zanli {

namespace {

// A POST of a JSON body; the headers (which hold the key) and the body travel to curl privately,
// never in its argument vector. curl writes the HTTP status to standard error, so that a reply
// the app cannot read is still reported with it.
CurlCall post_json(std::string url, std::vector<std::string> extra_headers, std::string body,
                   const CurlLimits& limits) {
  CurlCall call;
  call.options = {"-4", "-s", "-X", "POST"};
  for (std::string& option : curl_limit_options(limits)) call.options.push_back(std::move(option));
  call.options.insert(call.options.end(), {"-w", "%{stderr}%{http_code}"});
  call.url = std::move(url);
  call.headers.push_back("Content-Type: application/json");
  for (std::string& header : extra_headers) call.headers.push_back(std::move(header));
  call.body = std::move(body);
  return call;
}

std::string network_failure(const ToolOutput& output) {
  if (output.stalled) return std::string(STREAM_STALLED_FAILURE);
  return "Network request failed (curl code: " + output.code_text() + ")";
}

// One streamed request: the events read as they arrive, each new piece of answer text handed on
// at once, and what was not an event stream (an error body) kept for reading at the end.
struct StreamedRun {
  RunResult run = RunResult::failure(StartError{});
  StreamedReply reply;
  std::string text;   // the answer as handed on: from its first character that is not a space
  std::string other;  // the reply's text that was no event
};

StreamedRun run_streamed(const CurlCall& call, StreamForm form, const ChatOptions& options) {
  StreamedRun out;
  EventStreamDecoder decoder;
  const auto take = [&](const std::vector<ServerEvent>& events) {
    for (const ServerEvent& event : events) {
      const std::string piece = form == StreamForm::Gemini
                                    ? read_gemini_event(event.data, out.reply)
                                    : read_openai_event(event.data, out.reply);
      std::string_view shown = piece;
      if (out.text.empty()) {
        const std::string_view trimmed = trim(piece);
        shown = trimmed.empty() ? std::string_view() : shown.substr(trimmed.data() - piece.data());
      }
      if (shown.empty()) continue;
      out.text += shown;
      if (options.on_text) options.on_text(shown);
    }
  };
  RunOptions run_options;
  run_options.on_stdout = [&](std::string_view bytes) { take(decoder.feed(bytes)); };
  run_options.stall_timeout = options.stall_limit;
  run_options.cancel = options.cancel;
  out.run = run_curl(call, run_options);
  take(decoder.finish());
  out.other = decoder.other_text();
  return out;
}

// An answer some of which is on the screen: it is kept, whatever came after, with a line on why
// it stopped when it did not come to its end.
ChatResult shown_answer(StreamForm form, const StreamedRun& streamed) {
  std::string note =
      streamed.run.ok() ? stream_stop_line(form, *streamed.run, streamed.reply) : std::string();
  return ChatResult::answer(trim_copy(streamed.text), std::move(note));
}

bool cancelled(const ChatOptions& options) {
  return options.cancel != nullptr && options.cancel->load();
}

ChatResult stopped_before_text() {
  return ChatResult::answer("", std::string(STREAM_STOPPED_LINE));
}

int http_status_of(const ToolOutput& output) {
  return std::atoi(output.stderr_bytes.c_str());
}

// A reply that is neither an answer nor an error document: the user gets one plain sentence,
// the log the reply's beginning for whoever looks into it.
std::string unreadable_reply(ProviderName service, const ToolOutput& output,
                             std::string_view reply_text, const ChatOptions& options,
                             const std::string& key) {
  const int status = http_status_of(output);
  const std::string_view tag = service == ProviderName::OpenAi ? "[Native] Unreadable OpenAI reply"
                                                               : "[Gemini] Unreadable reply";
  options.progress(std::string(tag) + " (HTTP " + std::to_string(status) +
                   "): " + log_excerpt(reply_text, key) + "\n");
  return unreadable_reply_message(service, status);
}

ChatResult blank_prompt() {
  return ChatResult::failure("There is nothing to send: the prompt is empty.");
}

// A service's own text on a failure the user gets one plain sentence for goes to the log, with
// its troubleshooting links and request ids.
void log_service_error(ProviderName service, const ToolOutput& output, std::string_view reply_text,
                       const ChatOptions& options, const std::string& key) {
  const std::string_view tag =
      service == ProviderName::OpenAi ? "[Native] OpenAI error" : "[Gemini] Service error";
  options.progress(std::string(tag) + " (HTTP " + std::to_string(http_status_of(output)) +
                   "): " + log_excerpt(reply_text, key) + "\n");
}

ChatResult gemini_chat(const AiSettings& settings, const std::vector<ChatMessage>& conversation,
                       const std::string& prompt, const ChatOptions& options) {
  const std::string key = effective_api_key(settings);
  if (key.empty()) {
    return ChatResult::failure(std::string(GEMINI_KEY_REQUIRED), ErrorCause::KeyProblem);
  }
  if (trim(prompt).empty()) return blank_prompt();

  const std::vector<ChatMessage> history = history_window(conversation);
  // Built once per form: a Gemma model takes the system prompt inside the first user turn.
  std::optional<std::string> bodies[2];
  const auto body_for = [&](bool gemma) -> const std::string& {
    std::optional<std::string>& body = bodies[gemma ? 1 : 0];
    if (!body) {
      body = gemini_request_body(
          settings.system_prompt, history, prompt,
          gemma ? SystemPromptPlace::FirstUserTurn : SystemPromptPlace::SystemInstruction);
    }
    return *body;
  };

  // The asked model's own failure when it is busy: the stand-ins after it may be retired, and
  // their "not found" must not hide why the asked model did not answer.
  std::optional<ChatResult> busy;
  std::string last_failure;
  const std::vector<std::string> chain = gemini_model_chain(settings.model);
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const std::string& model = chain[i];
    if (cancelled(options)) return stopped_before_text();
    // The key goes in a header, as the service recommends: a URL ends up in logs.
    const std::string url =
        gemini_api_root() + "/v1beta/models/" + model + ":streamGenerateContent?alt=sse";
    const StreamedRun streamed =
        run_streamed(post_json(url, {"x-goog-api-key: " + key}, body_for(is_gemma_model(model)),
                               options.chat_limits),
                     StreamForm::Gemini, options);
    // Once text is on the screen no other model is asked.
    if (!streamed.text.empty()) return shown_answer(StreamForm::Gemini, streamed);
    const RunResult& run = streamed.run;
    if (!run.ok()) {
      last_failure = curl_start_error_text(run.error());
      continue;
    }
    if (run->cancelled) return stopped_before_text();
    if (!run->success()) {
      last_failure = network_failure(*run);
      continue;
    }
    // An error sent as an event, or a reply that is one JSON document (an error body, or the
    // whole answer from a service that does not stream).
    std::optional<nlohmann::json> document;
    if (!streamed.reply.error && !trim(streamed.other).empty()) {
      document = parse_json_document(streamed.other);
    }
    const std::optional<ServiceError> error =
        streamed.reply.error ? streamed.reply.error
                             : (document ? find_service_error(*document) : std::nullopt);
    if (error) {
      ExplainedError explained = explain_service_error(
          ProviderName::Gemini, *error, "Gemini API Error", model, http_status_of(*run));
      switch (explained.cause) {
        case ErrorCause::Busy:
        case ErrorCause::RateLimited:
          log_service_error(ProviderName::Gemini, *run, streamed.other, options, key);
          options.progress("[Gemini] Model " + model + " unavailable (code: " +
                           std::to_string(error->code) + "), trying fallback...\n");
          if (!busy) busy = ChatResult::failure(std::move(explained.text), explained.cause);
          continue;
        case ErrorCause::ModelMissing:
          // The asked model is healed by the caller; a retired stand-in is passed over.
          if (i == 0) return ChatResult::failure(std::move(explained.text), explained.cause);
          continue;
        case ErrorCause::ServerError:
          log_service_error(ProviderName::Gemini, *run, streamed.other, options, key);
          return ChatResult::failure(std::move(explained.text), explained.cause);
        default:
          return ChatResult::failure(std::move(explained.text), explained.cause);
      }
    }
    GeminiReply reply;
    if (document) {
      reply = read_gemini_reply(*document);
    } else if (streamed.reply.any_event) {
      reply.block_reason = streamed.reply.block_reason;
      if (streamed.reply.finish_reason != "STOP") {
        reply.finish_reason = streamed.reply.finish_reason;
        reply.finish_message = streamed.reply.finish_message;
      }
    }
    std::string answer = trim_copy(reply.text);
    // A declined prompt is declined by every model alike; asking another only repeats it.
    if (!reply.block_reason.empty() && answer.empty()) {
      return ChatResult::answer("", prompt_blocked_message(reply.block_reason));
    }
    if (!reply.finish_reason.empty()) {
      return ChatResult::answer(std::move(answer),
                                answer_stop_line(reply.finish_reason, reply.finish_message));
    }
    if (!answer.empty()) return ChatResult::answer(std::move(answer));
    last_failure = unreadable_reply(ProviderName::Gemini, *run, streamed.other, options, key);
  }
  if (busy) return std::move(*busy);
  return ChatResult::failure(last_failure);
}

// A model that takes only its default temperature, under a name the app does not know yet. The
// service names the parameter in "param" with an "unsupported_…" code, or only in its words.
bool refuses_temperature(const ServiceError& error) {
  if (error.param == "temperature") {
    return error.code_name == "unsupported_value" || error.code_name == "unsupported_parameter";
  }
  return error.param.empty() && error.code_name.empty() &&
         contains(to_lower(error.message.value_or("")), "temperature");
}

ChatResult openai_chat(const AiSettings& settings, const std::vector<ChatMessage>& conversation,
                       const std::string& prompt, const ChatOptions& options) {
  const std::string key = effective_api_key(settings);
  if (key.empty()) {
    return ChatResult::failure(std::string(OPENAI_KEY_REQUIRED), ErrorCause::KeyProblem);
  }
  if (trim(prompt).empty()) return blank_prompt();

  // The OpenAI form at another address is Gemini's compatible API, answering for Gemini.
  const ProviderName service = provider_name(settings.provider) == ProviderName::OpenAi
                                   ? ProviderName::OpenAi
                                   : ProviderName::Gemini;
  const std::string model = openai_form_model(settings);
  OpenAiBodyOptions body_options;
  body_options.completion_tokens = service == ProviderName::OpenAi;
  body_options.temperature = !takes_default_temperature_only(model);
  const std::vector<ChatMessage> history = history_window(conversation);

  body_options.stream = true;
  for (int attempt = 0;; ++attempt) {
    if (cancelled(options)) return stopped_before_text();
    const std::string body =
        openai_request_body(settings.system_prompt, history, prompt, model, body_options);
    const StreamedRun streamed =
        run_streamed(post_json(default_base_url(settings.provider) + "/chat/completions",
                               {"Authorization: Bearer " + key}, body, options.chat_limits),
                     StreamForm::OpenAi, options);
    if (!streamed.text.empty()) return shown_answer(StreamForm::OpenAi, streamed);
    const RunResult& run = streamed.run;
    if (!run.ok()) return ChatResult::failure(curl_start_error_text(run.error()));
    if (run->cancelled) return stopped_before_text();
    if (!run->success()) return ChatResult::failure(network_failure(*run));

    // Gemini's compatible API reports errors as a JSON array, OpenAI as an object, both instead
    // of the events; an error may also come as an event.
    std::optional<nlohmann::json> document;
    if (!streamed.reply.error && !trim(streamed.other).empty()) {
      document = parse_json_document(streamed.other);
      if (!document) {
        return ChatResult::failure(unreadable_reply(service, *run, streamed.other, options, key));
      }
    }
    const std::optional<ServiceError> error =
        streamed.reply.error ? streamed.reply.error
                             : (document ? find_service_error(*document) : std::nullopt);
    if (error) {
      if (attempt == 0 && body_options.temperature && refuses_temperature(*error)) {
        body_options.temperature = false;
        continue;
      }
      ExplainedError explained =
          explain_service_error(service, *error, "OpenAI API Error", model, http_status_of(*run));
      if (explained.cause == ErrorCause::ServerError || explained.cause == ErrorCause::Busy) {
        log_service_error(service, *run, streamed.other, options, key);
      }
      return ChatResult::failure(std::move(explained.text), explained.cause);
    }
    // A service that answered with one whole document instead of events.
    if (document) {
      const OpenAiReply reply = read_openai_reply(*document);
      const bool stopped = !reply.finish_reason.empty() && reply.finish_reason != "stop";
      if (!reply.text && !stopped) {
        return ChatResult::failure(unreadable_reply(service, *run, streamed.other, options, key));
      }
      std::string answer = trim_copy(reply.text.value_or(""));
      if (stopped) {
        return ChatResult::answer(std::move(answer), answer_stop_line(reply.finish_reason, ""));
      }
      return ChatResult::answer(std::move(answer));
    }
    // Events without text: an answer of only white space is still an answer (empty), not a
    // failure; a model that stopped to call a tool, or for its limit, says so.
    const std::string& reason = streamed.reply.finish_reason;
    if (!reason.empty() && reason != "stop") {
      return ChatResult::answer("", answer_stop_line(reason, ""));
    }
    if (!reason.empty()) return ChatResult::answer("");
    return ChatResult::failure(unreadable_reply(service, *run, streamed.other, options, key));
  }
}

}  // namespace

ChatResult chat_completion(const AiSettings& settings, const std::vector<ChatMessage>& conversation,
                           const std::string& prompt, const ChatOptions& options) {
  if (request_form(settings) == RequestForm::NativeGemini) {
    return gemini_chat(settings, conversation, prompt, options);
  }
  return openai_chat(settings, conversation, prompt, options);
}

}  // namespace zanli
