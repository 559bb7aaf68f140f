#include "errors/classify_error.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "text/utf8.h"

namespace zanli {
namespace {

bool any_of(const std::string& haystack, std::initializer_list<std::string_view> patterns) {
  for (auto p : patterns) {
    if (contains(haystack, p)) return true;
  }
  return false;
}

std::string out_of_credits_message() {
  return "⚠️ OpenAI Account Out of Credits ($0.00).\nFree trial accounts expire after a few "
         "uses.\n\n👉 Recommendation: Press [L1]/[R1] to switch to Google Gemini (Free forever "
         "with voice), or scan [SELECT] to add a free Gemini key!";
}

std::string gemini_quota_message() {
  return "⚠️ Gemini free-tier limit reached: the free tier allows only so many requests per "
         "minute and per day.\n\n👉 Please wait a minute and try again, or press [L1]/[R1] to "
         "switch to ChatGPT.";
}

std::string service_disabled_message() {
  return "⚠️ This Gemini key's Google Cloud project does not have the Generative Language API "
         "enabled.\n\n👉 Enable it in that project, or make a key in Google AI Studio (" +
         std::string(GOOGLE_AI_STUDIO_HOST) +
         "), which has it enabled, and scan [SELECT] to link it.";
}

std::string authentication_header_message() {
  return "⚠️ Authentication header missing or rejected by the server.\n\n👉 Press [SELECT] "
         "to "
         "check or re-link your API key via phone QR.";
}

std::string invalid_key_message(bool gemini) {
  if (gemini) {
    return "⚠️ Invalid API Key for Google Gemini.\n\n👉 Scan [SELECT] with phone to link "
           "your "
           "free key at " +
           std::string(GOOGLE_AI_STUDIO_HOST) + "!";
  }
  return "⚠️ Invalid API Key for OpenAI ChatGPT.\n\n👉 Scan [SELECT] with phone to check "
         "your "
         "key at " +
         std::string(OPENAI_PLATFORM_HOST) + "!";
}

std::string rate_limit_message() {
  return "⚠️ Rate limit reached. Please wait a moment, or press [L1]/[R1] to switch between "
         "Gemini & ChatGPT.";
}

std::string overload_message() {
  return "⚠️ AI service temporarily under high load. Please try again in a few seconds.";
}

std::string unsupported_request_message(const ServiceError& error) {
  std::string text = "⚠️ The chosen model does not accept this request";
  if (!error.param.empty()) text += " (" + error.param + ")";
  return text + ".\n\n👉 Choose another model on the phone (scan [SELECT]).";
}

std::string_view service_title(ProviderName service) {
  return service == ProviderName::OpenAi ? "OpenAI" : "Google Gemini";
}

// What the error document's fields say, before any of its words are read.
std::optional<std::string> classify_by_fields(ProviderName service, const ServiceError& error) {
  const bool gemini = service != ProviderName::OpenAi;
  const auto named = [&error](std::string_view name) {
    return error.code_name == name || error.type == name;
  };
  const auto has_reason = [&error](std::string_view reason) {
    return std::find(error.reasons.begin(), error.reasons.end(), reason) != error.reasons.end();
  };
  if (has_reason("SERVICE_DISABLED")) return service_disabled_message();
  if (has_reason("API_KEY_INVALID") || named("invalid_api_key")) return invalid_key_message(gemini);
  if (named("insufficient_quota")) return out_of_credits_message();
  if (named("rate_limit_exceeded")) return rate_limit_message();
  if (named("unsupported_parameter") || named("unsupported_value")) {
    return unsupported_request_message(error);
  }
  if (error.status == "RESOURCE_EXHAUSTED" || (gemini && error.code == 429)) {
    return gemini ? gemini_quota_message() : rate_limit_message();
  }
  if (error.status == "UNAUTHENTICATED" || error.status == "PERMISSION_DENIED") {
    return invalid_key_message(gemini);
  }
  if (error.status == "UNAVAILABLE") return overload_message();
  // NOT_FOUND and model_not_found keep the service's words, which the auto-heal reads.
  return std::nullopt;
}

}  // namespace

std::string classify_error(std::string_view provider, std::string_view raw_error) {
  const std::string text = to_lower(raw_error);
  const bool gemini = provider_name(provider) == ProviderName::Gemini;
  if (any_of(text, {"no credits remaining", "billing", "insufficient_quota",
                    "exceeded your current quota"})) {
    return gemini ? gemini_quota_message() : out_of_credits_message();
  }
  if (any_of(text, {"missing authentication header", "no cookie auth"})) {
    return authentication_header_message();
  }
  if (any_of(text, {"please pass a valid api key", "api_key_invalid", "api key not valid",
                    "invalid_api_key"})) {
    return invalid_key_message(gemini);
  }
  if (any_of(text, {"rate limit", "too many requests", "resource_exhausted"})) {
    return rate_limit_message();
  }
  if (any_of(text, {"high demand", "unavailable"})) return overload_message();
  return std::string(raw_error);
}

std::string classify_service_error(ProviderName service, const ServiceError& error,
                                   std::string_view fallback) {
  if (auto message = classify_by_fields(service, error)) return std::move(*message);
  return classify_error(provider_field(service), error.message.value_or(std::string(fallback)));
}

std::string unreadable_reply_message(ProviderName service, int http_status) {
  const std::string status =
      http_status > 0 ? "HTTP " + std::to_string(http_status) : "no HTTP status";
  return "⚠️ " + std::string(service_title(service)) + " sent a reply the app cannot read (" +
         status + "). Please try again in a moment.";
}

std::string prompt_blocked_message(std::string_view block_reason) {
  return "Gemini declined this prompt (" + std::string(block_reason) + "); rephrasing it may help.";
}

std::string answer_stop_line(std::string_view finish_reason, std::string_view finish_message) {
  if (finish_reason == "MAX_TOKENS" || finish_reason == "length") {
    return "[Answer cut off: it reached the length limit.]";
  }
  if (finish_reason == "SAFETY" || finish_reason == "content_filter") {
    return "[Answer stopped by the service's safety filter.]";
  }
  if (finish_reason == "RECITATION") {
    return "[Answer stopped: it was repeating a published source word for word.]";
  }
  if (!trim(finish_message).empty()) {
    return "[Answer stopped: " + std::string(trim(finish_message)) + "]";
  }
  return "[Answer stopped early (" + std::string(finish_reason) + ").]";
}

}  // namespace zanli
