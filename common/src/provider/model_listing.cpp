#include "provider/model_listing.h"

#include <array>
#include <cctype>

#include <nlohmann/json.hpp>

#include "config/overrides.h"
#include "text/json_text.h"
#include "text/utf8.h"

namespace zanli {
namespace {

using nlohmann::json;

constexpr std::string_view MODELS_PREFIX = "models/";

// Words in the ids of models that answer something other than a chat: media, speech, embeddings,
// moderation, live sessions, and OpenAI's completions-only and Responses-only models.
constexpr std::array<std::string_view, 18> NON_CHAT_WORDS = {
    "embed",   "whisper", "tts",           "audio",        "transcribe", "realtime",
    "dall-e",  "image",   "moderation",    "speech",       "live",       "-instruct",
    "davinci", "babbage", "deep-research", "computer-use", "codex",      "video"};
// Families named by how their ids begin: Google's video and image makers and its retrieval model,
// OpenAI's video model.
constexpr std::array<std::string_view, 4> NON_CHAT_FAMILIES = {"veo", "imagen", "aqa", "sora"};

// OpenAI's "-pro" reasoning models (o1-pro, o3-pro, gpt-5-pro) answer only the Responses API;
// Gemini's "-pro" models chat.
bool is_responses_only_pro(std::string_view lowered) {
  const bool openai_family =
      starts_with(lowered, "gpt-") || (lowered.size() > 1 && lowered[0] == 'o' &&
                                       std::isdigit(static_cast<unsigned char>(lowered[1])));
  return openai_family && contains(lowered, "-pro");
}

// Whether a native listing entry can answer generateContent; entries that do not say are judged
// by name.
bool entry_can_chat(const json& entry) {
  const auto methods = entry.find("supportedGenerationMethods");
  if (methods == entry.end() || !methods->is_array()) return true;
  for (const json& method : *methods) {
    if (method.is_string() && method.get<std::string>() == "generateContent") return true;
  }
  return false;
}

// The string `key` of each object element of the array that can chat, in order.
std::vector<std::string> strings_of(const json& array, const char* key) {
  std::vector<std::string> found;
  for (const json& entry : array) {
    if (!entry.is_object()) continue;
    const auto value = entry.find(key);
    if (value == entry.end() || !value->is_string()) continue;
    std::string name = value->get<std::string>();
    if (starts_with(name, MODELS_PREFIX)) name.erase(0, MODELS_PREFIX.size());
    if (!entry_can_chat(entry) || !is_chat_model_id(name)) continue;
    found.push_back(std::move(name));
  }
  return found;
}

std::string url_encoded(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += HEX[byte >> 4];
      out += HEX[byte & 15];
    }
  }
  return out;
}

}  // namespace

bool is_chat_model_id(std::string_view id) {
  const std::string lowered = to_lower(id);
  for (const std::string_view word : NON_CHAT_WORDS) {
    if (contains(lowered, word)) return false;
  }
  for (const std::string_view family : NON_CHAT_FAMILIES) {
    if (starts_with(lowered, family)) return false;
  }
  return !is_responses_only_pro(lowered);
}

RunResult fetch_model_listing(const std::string& base, const std::string& key, ListingClient client,
                              const CurlLimits& limits, const std::string& page_token,
                              const std::vector<std::string>& extra_options) {
  const bool daemon = client == ListingClient::Daemon;
  CurlCall call;
  // A redirect would take the daemon's request to an address nobody checked.
  call.options = {"-4", "-s"};
  if (!daemon) call.options.emplace_back("-L");
  call.options.insert(call.options.end(), extra_options.begin(), extra_options.end());
  // An address from a client must not make curl read local files.
  if (daemon) call.options.insert(call.options.end(), {"--proto", "=http,https"});
  for (std::string& option : curl_limit_options(limits)) call.options.push_back(std::move(option));
  if (daemon) call.options.insert(call.options.end(), {"-w", "%{stderr}%{http_code}"});
  // Gemini's own listing, not the compatible one: only it says which models can generateContent.
  const bool native_gemini = base == gemini_compat_base_url();
  if (native_gemini) {
    call.url = gemini_api_root() + "/v1beta/models?pageSize=1000";
    if (!page_token.empty()) call.url += "&pageToken=" + url_encoded(page_token);
    if (!key.empty()) call.headers.push_back("x-goog-api-key: " + key);
  } else {
    call.url = base + "/models";
    if (!page_token.empty()) call.url += "?pageToken=" + url_encoded(page_token);
    if (!key.empty()) call.headers.push_back("Authorization: Bearer " + key);
  }
  RunOptions run_options;
  run_options.max_stdout_bytes = MAX_LISTING_BYTES;
  return run_curl(call, run_options);
}

ListingContent read_model_listing(std::string_view answer) {
  ListingContent content;
  if (!json_nesting_at_most(answer, MAX_REQUEST_JSON_DEPTH)) {
    content.json_error = "nested too deep";
    return content;
  }
  json document;
  try {
    document = json::parse(answer);
  } catch (const json::exception& error) {
    content.json_error = error.what();
    return content;
  }
  content.is_json = true;
  if (!document.is_object()) return content;
  const auto data = document.find("data");
  const auto listed = document.find("models");
  if (data != document.end() && data->is_array()) {
    content.models = strings_of(*data, "id");
  } else if (listed != document.end() && listed->is_array()) {
    content.models = strings_of(*listed, "name");
    const auto token = document.find("nextPageToken");
    if (token != document.end() && token->is_string()) {
      content.next_page_token = token->get<std::string>();
    }
  } else {
    return content;
  }
  content.is_listing = true;
  return content;
}

FetchedListing fetch_all_model_pages(const std::string& base, const std::string& key,
                                     ListingClient client, const CurlLimits& limits,
                                     const std::vector<std::string>& extra_options) {
  // The app reads text with invalid UTF-8 replaced; the daemon reads the bytes as they came.
  const auto answer_of = [client](const ToolOutput& output) {
    return client == ListingClient::App ? output.stdout_text() : output.stdout_bytes;
  };
  FetchedListing fetched{fetch_model_listing(base, key, client, limits, {}, extra_options), {}};
  if (!fetched.first.ok() || !fetched.first->success()) return fetched;
  fetched.content = read_model_listing(answer_of(*fetched.first));
  std::size_t bytes = fetched.first->stdout_bytes.size();
  std::string token = fetched.content.next_page_token;
  for (int page = 1; page < MAX_LISTING_PAGES && !token.empty(); ++page) {
    const RunResult run = fetch_model_listing(base, key, client, limits, token, extra_options);
    if (!run.ok() || !run->success()) break;
    bytes += run->stdout_bytes.size();
    if (bytes > MAX_LISTING_BYTES) break;
    ListingContent next = read_model_listing(answer_of(*run));
    if (!next.is_listing) break;
    for (std::string& model : next.models) fetched.content.models.push_back(std::move(model));
    token = std::move(next.next_page_token);
  }
  fetched.content.next_page_token.clear();
  return fetched;
}

}  // namespace zanli
