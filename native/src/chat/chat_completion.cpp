#include "chat/chat_completion.h"

#include <cstdlib>
#include <optional>

#include "chat/chat_request.h"
#include "chat/reply_excerpt.h"
#include "config/overrides.h"
#include "errors/classify_error.h"
#include "process/curl_call.h"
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
  return "Network request failed (curl code: " + output.code_text() + ")";
}

int http_status_of(const ToolOutput& output) {
  return std::atoi(output.stderr_bytes.c_str());
}

// A reply that is neither an answer nor an error document: the user gets one plain sentence,
// the log the reply's beginning for whoever looks into it.
std::string unreadable_reply(ProviderName service, const ToolOutput& output,
                             const ChatOptions& options, const std::string& key) {
  const int status = http_status_of(output);
  const std::string_view tag = service == ProviderName::OpenAi ? "[Native] Unreadable OpenAI reply"
                                                               : "[Gemini] Unreadable reply";
  options.progress(std::string(tag) + " (HTTP " + std::to_string(status) +
                   "): " + log_excerpt(output.stdout_text(), key) + "\n");
  return unreadable_reply_message(service, status);
}

ChatResult blank_prompt() {
  return ChatResult::failure("There is nothing to send: the prompt is empty.");
}

// A service's own text on a failure the user gets one plain sentence for goes to the log, with
// its troubleshooting links and request ids.
void log_service_error(ProviderName service, const ToolOutput& output, const ChatOptions& options,
                       const std::string& key) {
  const std::string_view tag =
      service == ProviderName::OpenAi ? "[Native] OpenAI error" : "[Gemini] Service error";
  options.progress(std::string(tag) + " (HTTP " + std::to_string(http_status_of(output)) +
                   "): " + log_excerpt(output.stdout_text(), key) + "\n");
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
    // The key goes in a header, as the service recommends: a URL ends up in logs.
    const std::string url = gemini_api_root() + "/v1beta/models/" + model + ":generateContent";
    const RunResult run = run_curl(post_json(url, {"x-goog-api-key: " + key},
                                             body_for(is_gemma_model(model)), options.chat_limits));
    if (!run.ok()) {
      last_failure = curl_start_error_text(run.error());
      continue;
    }
    if (!run->success()) {
      last_failure = network_failure(*run);
      continue;
    }
    const auto document = parse_json_document(run->stdout_text());
    if (document) {
      if (const auto error = find_service_error(*document)) {
        ExplainedError explained = explain_service_error(
            ProviderName::Gemini, *error, "Gemini API Error", model, http_status_of(*run));
        switch (explained.cause) {
          case ErrorCause::Busy:
          case ErrorCause::RateLimited:
            log_service_error(ProviderName::Gemini, *run, options, key);
            options.progress("[Gemini] Model " + model + " unavailable (code: " +
                             std::to_string(error->code) + "), trying fallback...\n");
            if (!busy) busy = ChatResult::failure(std::move(explained.text), explained.cause);
            continue;
          case ErrorCause::ModelMissing:
            // The asked model is healed by the caller; a retired stand-in is passed over.
            if (i == 0) return ChatResult::failure(std::move(explained.text), explained.cause);
            continue;
          case ErrorCause::ServerError:
            log_service_error(ProviderName::Gemini, *run, options, key);
            return ChatResult::failure(std::move(explained.text), explained.cause);
          default:
            return ChatResult::failure(std::move(explained.text), explained.cause);
        }
      }
      const GeminiReply reply = read_gemini_reply(*document);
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
    }
    last_failure = unreadable_reply(ProviderName::Gemini, *run, options, key);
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

  for (int attempt = 0;; ++attempt) {
    const std::string body =
        openai_request_body(settings.system_prompt, history, prompt, model, body_options);
    const RunResult run =
        run_curl(post_json(default_base_url(settings.provider) + "/chat/completions",
                           {"Authorization: Bearer " + key}, body, options.chat_limits));
    if (!run.ok()) return ChatResult::failure(curl_start_error_text(run.error()));
    if (!run->success()) return ChatResult::failure(network_failure(*run));

    const auto document = parse_json_document(run->stdout_text());
    if (!document) return ChatResult::failure(unreadable_reply(service, *run, options, key));
    if (const auto error = find_service_error(*document)) {
      if (attempt == 0 && body_options.temperature && refuses_temperature(*error)) {
        body_options.temperature = false;
        continue;
      }
      ExplainedError explained =
          explain_service_error(service, *error, "OpenAI API Error", model, http_status_of(*run));
      if (explained.cause == ErrorCause::ServerError || explained.cause == ErrorCause::Busy) {
        log_service_error(service, *run, options, key);
      }
      return ChatResult::failure(std::move(explained.text), explained.cause);
    }
    const OpenAiReply reply = read_openai_reply(*document);
    const bool stopped = !reply.finish_reason.empty() && reply.finish_reason != "stop";
    // A model that stopped to call a tool sends no content at all.
    if (!reply.text && !stopped) {
      return ChatResult::failure(unreadable_reply(service, *run, options, key));
    }
    // An answer of only white space is still an answer (empty), not a failure.
    std::string answer = trim_copy(reply.text.value_or(""));
    if (stopped) {
      return ChatResult::answer(std::move(answer), answer_stop_line(reply.finish_reason, ""));
    }
    return ChatResult::answer(std::move(answer));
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
