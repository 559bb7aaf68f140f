/*
 * Turns the failures and stop reasons of the two chat services into the message the console shows.
 * explain_service_error tries three layers in order: the cause that error_cause finds from the
 * parsed error and HTTP status, then the reason, code name, type and status fields in
 * classify_by_fields, then lower-cased phrases in the raw text in classify_error. Text that no
 * layer recognizes is shown as the service wrote it. The stop-reason helpers map finish and block
 * reasons to short phrases through one table.
 */
#include "errors/classify_error.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "text/utf8.h"

namespace zanli {
namespace {

// A plain, case-sensitive substring test; classify_error lower-cases the text first, and its
// patterns are lower-case to match.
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
  // The parameter is added only when the service named one: a param of "temperature" gives
  // "...this request (temperature)."
  if (!error.param.empty()) text += " (" + error.param + ")";
  return text + ".\n\n👉 Choose another model on the phone (scan [SELECT]).";
}

std::string_view service_title(ProviderName service) {
  // Every value other than OpenAi is titled Google Gemini.
  return service == ProviderName::OpenAi ? "OpenAI" : "Google Gemini";
}

std::string the_model(std::string_view model) {
  // An empty model name gives "this model", and "m1" gives "the model m1".
  return model.empty() ? std::string("this model") : "the model " + std::string(model);
}

std::string region_message(ProviderName service) {
  return "⚠️ " + std::string(service_title(service)) +
         " is not available in the region this console connects from.\n\n👉 Press [L1]/[R1] to "
         "use the other service.";
}

std::string zero_quota_message(std::string_view model) {
  return "⚠️ This key has no free quota for " + the_model(model) +
         " (its limit is 0), so waiting does not help.\n\n👉 Choose another model on the phone "
         "(scan [SELECT]), or press [L1]/[R1] to switch provider.";
}

std::string server_error_message(ProviderName service) {
  return "⚠️ " + std::string(service_title(service)) +
         " had an internal error. Please try again.";
}

std::string model_missing_message(ProviderName service, std::string_view model) {
  return "⚠️ " + std::string(service_title(service)) + " does not offer " + the_model(model) +
         " (any more, or not to this key).\n\n👉 Choose another model on the phone (scan "
         "[SELECT]).";
}

std::string not_chat_model_message(std::string_view model) {
  const std::string subject = model.empty() ? "This model" : "The model " + std::string(model);
  return "⚠️ " + subject +
         " cannot chat through chat completions.\n\n👉 Choose another model on the phone (scan "
         "[SELECT]).";
}

std::string too_long_message() {
  return "⚠️ This prompt, with the conversation before it, is too long for the model.\n\n👉 "
         "Send a shorter prompt, or clear the chat with [B].";
}

// What the error document's fields say, before any of its words are read.
std::optional<std::string> classify_by_fields(ProviderName service, const ServiceError& error) {
  // Here every service except OpenAI is handled as Gemini.
  const bool gemini = service != ProviderName::OpenAi;
  const auto named = [&error](std::string_view name) {
    return error.code_name == name || error.type == name;
  };
  const auto has_reason = [&error](std::string_view reason) {
    return std::find(error.reasons.begin(), error.reasons.end(), reason) != error.reasons.end();
  };
  // Reasons are checked before names and status, so an error carrying both SERVICE_DISABLED and
  // the PERMISSION_DENIED status gets the disabled-API message, not the invalid-key one.
  if (has_reason("SERVICE_DISABLED")) return service_disabled_message();
  if (has_reason("API_KEY_INVALID") || named("invalid_api_key")) return invalid_key_message(gemini);
  if (named("insufficient_quota")) return out_of_credits_message();
  if (named("rate_limit_exceeded")) return rate_limit_message();
  if (named("unsupported_parameter") || named("unsupported_value")) {
    return unsupported_request_message(error);
  }
  // A Gemini 429 counts as quota even without a status; for OpenAI, a RESOURCE_EXHAUSTED status
  // gives the rate-limit text.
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
  // The text is lower-cased once so that all the lower-case patterns below match whatever case the
  // service used.
  const std::string text = to_lower(raw_error);
  const bool gemini = provider_name(provider) == ProviderName::Gemini;
  // The quota and credit phrases are tested before the rate-limit ones, so text with both
  // "exceeded your current quota" and "rate limit" gets the quota or credits message.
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
  // Unmatched text is returned in its original case, not the lower-cased copy.
  return std::string(raw_error);
}

std::string classify_service_error(ProviderName service, const ServiceError& error,
                                   std::string_view fallback) {
  // Only the message text is kept; the cause is dropped.
  return explain_service_error(service, error, fallback).text;
}

ExplainedError explain_service_error(ProviderName service, const ServiceError& error,
                                     std::string_view fallback, std::string_view model,
                                     int http_status) {
  // The causes handled in the switch win over the field and phrase layers. Any other cause falls
  // through, but it is still returned alongside whatever text the later layers choose.
  const ErrorCause cause = error_cause(error, http_status);
  switch (cause) {
    case ErrorCause::Region:
      return {region_message(service), cause};
    case ErrorCause::ZeroQuota:
      return {zero_quota_message(model), cause};
    case ErrorCause::ServerError:
      return {server_error_message(service), cause};
    case ErrorCause::ModelMissing:
      return {model_missing_message(service, model), cause};
    case ErrorCause::NotChatModel:
      return {not_chat_model_message(model), cause};
    case ErrorCause::TooLong:
      return {too_long_message(), cause};
    case ErrorCause::Busy:
      return {overload_message(), cause};
    default:
      break;
  }
  if (auto message = classify_by_fields(service, error)) return {std::move(*message), cause};
  // Without a message in the error document, the caller's fallback text gets the phrase matching.
  // The service is turned back into its provider text, which classify_error reads.
  return {classify_error(provider_field(service), error.message.value_or(std::string(fallback))),
          cause};
}

std::string unreadable_reply_message(ProviderName service, int http_status) {
  // A status of zero or less means no HTTP reply arrived: the message then says "no HTTP status".
  const std::string status =
      http_status > 0 ? "HTTP " + std::to_string(http_status) : "no HTTP status";
  return "⚠️ " + std::string(service_title(service)) + " sent a reply the app cannot read (" +
         status + "). Please try again in a moment.";
}

std::string_view stop_reason_words(std::string_view reason) {
  struct Words {
    std::string_view reason;
    std::string_view words;
  };
  // Upper-case and lower-case reason names that mean the same thing share one phrase. Matching is
  // exact and case-sensitive, so "max_tokens" finds no entry.
  static constexpr Words TABLE[] = {
      {"MAX_TOKENS", "it reached the length limit"},
      {"length", "it reached the length limit"},
      {"SAFETY", "the service's safety filter stopped it"},
      {"content_filter", "the service's safety filter stopped it"},
      {"IMAGE_SAFETY", "the service's safety filter stopped an image in it"},
      {"RECITATION", "it was repeating a published source word for word"},
      {"IMAGE_RECITATION", "it was repeating a published image"},
      {"LANGUAGE", "the model does not support this language"},
      {"BLOCKLIST", "it contained words the service blocks"},
      {"PROHIBITED_CONTENT", "the service does not allow this content"},
      {"IMAGE_PROHIBITED_CONTENT", "the service does not allow this image content"},
      {"SPII", "it could have revealed sensitive personal information"},
      {"MALFORMED_FUNCTION_CALL", "the model tried to use a tool, which this app does not offer"},
      {"UNEXPECTED_TOOL_CALL", "the model tried to use a tool, which this app does not offer"},
      {"TOO_MANY_TOOL_CALLS", "the model tried to use a tool, which this app does not offer"},
      {"tool_calls", "the model tried to use a tool, which this app does not offer"},
      {"function_call", "the model tried to use a tool, which this app does not offer"},
      {"IMAGE_OTHER", "the model could not make an image"},
      {"NO_IMAGE", "the model could not make an image"},
      {"MISSING_THOUGHT_SIGNATURE", "the service lost track of the model's reasoning"},
  };
  for (const Words& entry : TABLE) {
    if (entry.reason == reason) return entry.words;
  }
  // Unknown reasons, the empty one included, get this phrase. answer_stop_line compares against it
  // to spot a reason the table does not know.
  return "the service did not say why";
}

std::string prompt_blocked_message(std::string_view block_reason) {
  return "Gemini declined this prompt: " + std::string(stop_reason_words(block_reason)) +
         ". Rephrasing it may help.";
}

std::string answer_stop_line(std::string_view finish_reason, std::string_view finish_message) {
  // Length and safety stops get their own wording before the table is consulted.
  if (finish_reason == "MAX_TOKENS" || finish_reason == "length") {
    return "[Answer cut off: it reached the length limit.]";
  }
  if (finish_reason == "SAFETY" || finish_reason == "content_filter") {
    return "[Answer stopped by the service's safety filter.]";
  }
  // OTHER and reasons newer than this build carry the service's own sentence, when it gave one.
  const std::string_view words = stop_reason_words(finish_reason);
  // stop_reason_words({}) yields the fallback phrase, so this test is true only for reasons
  // missing from the table. Reason "OTHER" with the message " Stopped. " gives "[Answer stopped:
  // Stopped.]", with no period added. With no message it gives "[Answer stopped: the service did
  // not say why.]".
  if (words == stop_reason_words({}) && !trim(finish_message).empty()) {
    return "[Answer stopped: " + std::string(trim(finish_message)) + "]";
  }
  return "[Answer stopped: " + std::string(words) + ".]";
}

}  // namespace zanli
