#include "chat/chat_completion.h"

#include "chat/chat_request.h"
#include "chat/chat_response.h"
#include "config/overrides.h"
#include "errors/classify_error.h"
#include "process/curl_call.h"
#include "provider/provider.h"
#include "text/utf8.h"

namespace zanli {

namespace {

// A POST of a JSON body; the URL (which may hold the key), the headers and the body travel to
// curl privately, never in its argument vector.
CurlCall post_json(std::string url, std::vector<std::string> extra_headers, std::string body,
                   const CurlLimits& limits) {
  CurlCall call;
  call.options = {"-4", "-s", "-X", "POST"};
  for (std::string& option : curl_limit_options(limits)) call.options.push_back(std::move(option));
  call.url = std::move(url);
  call.headers.push_back("Content-Type: application/json");
  for (std::string& header : extra_headers) call.headers.push_back(std::move(header));
  call.body = std::move(body);
  return call;
}

std::string network_failure(const ToolOutput& output) {
  return "Network request failed (curl code: " + output.code_text() + ")";
}

ChatResult gemini_chat(const AiSettings& settings, const std::vector<ChatMessage>& conversation,
                       const std::string& prompt, const ChatOptions& options) {
  const std::string key = effective_api_key(settings);
  if (key.empty()) return ChatResult::failure(std::string(GEMINI_KEY_REQUIRED));

  const std::string body =
      gemini_request_body(settings.system_prompt, history_window(conversation), prompt);
  std::string last_failure;
  for (const std::string_view model : gemini_model_chain(settings.model)) {
    const std::string url =
        gemini_api_root() + "/v1beta/models/" + std::string(model) + ":generateContent?key=" + key;
    const RunResult run = run_curl(post_json(url, {}, body, options.chat_limits));
    if (!run.ok()) {
      last_failure = curl_start_error_text(run.error());
      continue;
    }
    if (!run->success()) {
      last_failure = network_failure(*run);
      continue;
    }
    const std::string text = run->stdout_text();
    if (const auto document = parse_json_document(text)) {
      if (const auto error = find_service_error(*document)) {
        const std::string message = error->message.value_or("Gemini API Error");
        if (!is_model_unavailable(error->code, message)) {
          return ChatResult::failure(classify_error(settings.provider, message));
        }
        options.progress("[Gemini] Model " + std::string(model) + " unavailable (code: " +
                         std::to_string(error->code) + "), trying fallback...\n");
        last_failure = classify_error(settings.provider, message);
        continue;
      }
      std::string joined;
      for (const std::string& piece : gemini_reply_texts(*document)) joined += piece;
      std::string answer = trim_copy(joined);
      if (!answer.empty()) return ChatResult::answer(std::move(answer));
    }
    last_failure =
        classify_error(settings.provider, "Unexpected Gemini response: " + response_excerpt(text));
  }
  return ChatResult::failure(last_failure);
}

ChatResult openai_chat(const AiSettings& settings, const std::vector<ChatMessage>& conversation,
                       const std::string& prompt, const ChatOptions& options) {
  const std::string key = effective_api_key(settings);
  if (key.empty()) return ChatResult::failure(std::string(OPENAI_KEY_REQUIRED));

  const std::string body = openai_request_body(settings.system_prompt, history_window(conversation),
                                               prompt, openai_form_model(settings));
  const RunResult run =
      run_curl(post_json(default_base_url(settings.provider) + "/chat/completions",
                         {"Authorization: Bearer " + key}, body, options.chat_limits));
  if (!run.ok()) return ChatResult::failure(curl_start_error_text(run.error()));
  if (!run->success()) return ChatResult::failure(network_failure(*run));

  const std::string text = run->stdout_text();
  const std::string unexpected = "Unexpected response: " + response_excerpt(text);
  const auto document = parse_json_document(text);
  if (!document) return ChatResult::failure(classify_error(settings.provider, unexpected));
  if (const auto error = find_service_error(*document)) {
    return ChatResult::failure(
        classify_error(settings.provider, error->message.value_or("OpenAI API Error")));
  }
  // An answer of only white space is still an answer (empty), not a failure.
  if (const auto content = openai_answer_content(*document)) {
    return ChatResult::answer(trim_copy(*content));
  }
  return ChatResult::failure(classify_error(settings.provider, unexpected));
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
