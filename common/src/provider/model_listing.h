#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "process/curl_call.h"

// Asking a provider which models it offers (GET {base}/models), and reading the answer. The app's
// auto-heal and the daemon's models and key-check APIs share it; where they differ, the
// difference is named here.
namespace zanli {

inline constexpr CurlLimits MODEL_LIST_LIMITS{std::chrono::seconds(6), std::chrono::seconds(12)};
// A listing is a few kilobytes; anything near this is not one, and is not kept in memory.
inline constexpr std::size_t MAX_LISTING_BYTES = 1024 * 1024;

// Who asks. The app asks only the built-in addresses. The daemon may ask an address a client
// named: curl then speaks only http(s), follows no redirect, and its standard error carries the
// HTTP status (standard output stays the listing alone). Either way an answer longer than
// MAX_LISTING_BYTES is stopped (stdout_over_limit). extra_options go to curl as they are.
enum class ListingClient { App, Daemon };
// One page; a page token (from the previous page's nextPageToken) asks for the next one. The
// Gemini compatible base (GEMINI_COMPAT_BASE_URL) is asked through Gemini's native listing
// ({GEMINI_API_ROOT}/v1beta/models, the key in x-goog-api-key), whose entries name the methods
// each model supports; every other base gets GET {base}/models with a bearer key.
RunResult fetch_model_listing(const std::string& base, const std::string& key, ListingClient client,
                              const CurlLimits& limits = MODEL_LIST_LIMITS,
                              const std::string& page_token = {},
                              const std::vector<std::string>& extra_options = {});

// How the answer is read. Both take "data"[].id (the OpenAI form), else "models"[].name (Gemini's
// native form), without a leading "models/", and keep only models that can chat: a native entry
// must list "generateContent" among its supportedGenerationMethods (when it names them), and
// every id must pass is_chat_model_id. Neither reads a document nested deeper than
// MAX_REQUEST_JSON_DEPTH.
struct ListingContent {
  bool is_json = false;
  std::string json_error;   // why the answer is not JSON, in the JSON reader's words
  bool is_listing = false;  // an object with a "data" or a "models" array
  std::vector<std::string> models;
  std::string next_page_token;  // Gemini's native form: more models on the next page
};
ListingContent read_model_listing(std::string_view answer);

// Whether a listed model id can answer a chat completion, by name (OpenAI lists every kind of
// model): not a video, image, audio, realtime, speech, transcription, embedding, moderation or
// live model, nor a completions-only or Responses-only one. Both programs offer only these.
bool is_chat_model_id(std::string_view id);

// A listing may run over several pages (Gemini's native form); at most this many are asked.
inline constexpr int MAX_LISTING_PAGES = 10;
// The first page's run, and the models of every page read in order. The pages after the first
// are asked while each names a next one, up to MAX_LISTING_PAGES and MAX_LISTING_BYTES in all;
// one that fails ends the walk, keeping what came before.
struct FetchedListing {
  RunResult first;
  ListingContent content;  // of all pages; read only when the first page ran and succeeded
};
FetchedListing fetch_all_model_pages(const std::string& base, const std::string& key,
                                     ListingClient client,
                                     const CurlLimits& limits = MODEL_LIST_LIMITS,
                                     const std::vector<std::string>& extra_options = {});

}  // namespace zanli
