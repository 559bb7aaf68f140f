// The rules both programs apply: model choice, settling a record, key choice, listing and
// reply reading, and the two manifest readings. Each table puts the programs' variants side by
// side, so a change that makes one drift from the other shows here.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/overrides.h"
#include "manifest/parse_manifest.h"
#include "manifest/version_rule.h"
#include "provider/model_listing.h"
#include "provider/provider.h"
#include "provider/service_reply.h"
#include "settings/settle_settings.h"

namespace zanli {
namespace {

using List = std::vector<std::string>;

// Each case fixes one provider and its listing and expects a result from both ModelChoice modes.
// Listed names match only as written, so "GPT-4O" does not count as gpt-4o. A listing with nothing
// usable falls back to gpt-4o-mini for OpenAI and to gemini-3.8-flash otherwise. Providers other
// than OpenAI, such as "groq" or "", follow the Gemini preferences. The two modes differ only in
// the second OpenAI row, where Replacement takes the listed gpt-4o.
TEST(ChooseListedModel, ReplacementAndRecommendationFollowTheProvidersPreferences) {
  struct Case {
    std::string provider;
    List models;
    std::string replacement;
    std::string recommendation;
  };
  // In the Gemini rows a preferred listed name wins wherever it sits: gemini-3.7-flash beats an
  // earlier gemini-3.5-flash-lite, and gemini-4-flash beats an earlier gemini-pro.
  // "flash-gemini-2", "Gemini-Flash" and gemma ids do not count as Gemini names.
  const std::vector<Case> cases = {
      {"openai", {"gpt-4o", "gpt-4o-mini"}, "gpt-4o-mini", "gpt-4o-mini"},
      // Only the auto-heal looks for OpenAI's second choice.
      {"OpenAI", {"gpt-4", "gpt-4o"}, "gpt-4o", "gpt-4o-mini"},
      {"openai", {"GPT-4O"}, "gpt-4o-mini", "gpt-4o-mini"},
      {"openai", {}, "gpt-4o-mini", "gpt-4o-mini"},
      {"gemini",
       {"gemini-3.5-flash-lite", "gemini-3.7-flash"},
       "gemini-3.7-flash",
       "gemini-3.7-flash"},
      {"gemini", {"x", "gemini-3.5-flash-lite"}, "gemini-3.5-flash-lite", "gemini-3.5-flash-lite"},
      // Without the built-in names both take a listed Gemini flash model, else any Gemini one,
      // so that after Google retires them both still name a model that exists.
      {"gemini",
       {"gemini-pro", "flash-gemini-2", "gemini-4-flash"},
       "gemini-4-flash",
       "gemini-4-flash"},
      {"gemini", {"gemma-3-27b-it", "gemini-4-pro"}, "gemini-4-pro", "gemini-4-pro"},
      {"gemini", {"Gemini-Flash", "gpt-4o-mini"}, "gemini-3.8-flash", "gemini-3.8-flash"},
      {"groq", {"gpt-4o-mini", "gemini-9-flash"}, "gemini-9-flash", "gemini-9-flash"},
      {"", {}, "gemini-3.8-flash", "gemini-3.8-flash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.provider + " " + testing::PrintToString(c.models));
    // Both modes run on the same row, so a change to one mode's preference shows against the
    // other's unchanged column.
    EXPECT_EQ(choose_listed_model(c.provider, c.models, ModelChoice::Replacement), c.replacement);
    EXPECT_EQ(choose_listed_model(c.provider, c.models, ModelChoice::Recommendation),
              c.recommendation);
  }
}

// settle_settings edits the record in place and reports whether it did. In the AppStartUp rows
// "claude" fails the provider check and becomes gemini. "Gemini" passes that check but then gets
// OpenAI's model and endpoint, since the later steps go by the exact stored name. The endpoint is
// set to the provider's URL even where the model stays. DaemonPost and DaemonStartUp never touch
// the endpoint.
TEST(SettleSettings, EachRuleRepairsAsFarAsItsProgramDoes) {
  // The expected URLs come from the same helpers the code uses, so the table does not depend on
  // their text.
  const std::string gemini_url = gemini_compat_base_url();
  const std::string openai_url = openai_base_url();
  struct Case {
    SettleRule rule;
    std::string provider, model, endpoint;
    std::string settled_provider, settled_model, settled_endpoint;
  };
  // In the DaemonPost rows a model from the other family is swapped for the provider's default.
  // Under gemini, gpt-4o becomes gemini-3.8-flash; under openai, a gemma or gemini name becomes
  // gpt-4o-mini. A Gemini-family name under gemini, and anything under "OpenAI" or "claude", is
  // left as it is.
  const std::vector<Case> cases = {
      // The app's start-up: provider check, then model and endpoint by the stored provider.
      {SettleRule::AppStartUp, "gemini", "gemini-3.5-flash-lite", gemini_url, "gemini",
       "gemini-3.5-flash-lite", gemini_url},
      // Any Gemini-family name stays: a retired one is healed by the first request instead.
      {SettleRule::AppStartUp, "gemini", "gemini-2.5-flash", "x", "gemini", "gemini-2.5-flash",
       gemini_url},
      {SettleRule::AppStartUp, "gemini", "gemma-3-27b-it", gemini_url, "gemini", "gemma-3-27b-it",
       gemini_url},
      {SettleRule::AppStartUp, "gemini", "gpt-4o", gemini_url, "gemini", "gemini-3.8-flash",
       gemini_url},
      {SettleRule::AppStartUp, "gemini", " ", gemini_url, "gemini", "gemini-3.8-flash", gemini_url},
      {SettleRule::AppStartUp, "claude", "claude-3", "", "gemini", "gemini-3.8-flash", gemini_url},
      {SettleRule::AppStartUp, "Gemini", "gemini-3.7-flash", gemini_url, "Gemini", "gpt-4o-mini",
       openai_url},
      {SettleRule::AppStartUp, "openai", " ", "", "openai", "gpt-4o-mini", openai_url},
      {SettleRule::AppStartUp, "OpenAI", "gpt-4.1", openai_url, "OpenAI", "gpt-4.1", openai_url},
      // A record posted to the daemon: the model only, and only for the exact names.
      {SettleRule::DaemonPost, "gemini", "gemini-2.5-flash", "e", "gemini", "gemini-2.5-flash",
       "e"},
      {SettleRule::DaemonPost, "gemini", "gpt-4o", "e", "gemini", "gemini-3.8-flash", "e"},
      {SettleRule::DaemonPost, "openai", "gemma-3-4b-it", "e", "openai", "gpt-4o-mini", "e"},
      {SettleRule::DaemonPost, "openai", "gemini-3.7-flash", "e", "openai", "gpt-4o-mini", "e"},
      {SettleRule::DaemonPost, "OpenAI", "gemini-3.7-flash", "e", "OpenAI", "gemini-3.7-flash",
       "e"},
      {SettleRule::DaemonPost, "claude", "", "", "claude", "", ""},
      // The daemon's start-up: only the retired default or a blank model, whatever the provider.
      {SettleRule::DaemonStartUp, "openai", "gemini-2.5-flash", "e", "openai", "gemini-3.8-flash",
       "e"},
      {SettleRule::DaemonStartUp, "gemini", "  ", "e", "gemini", "gemini-3.8-flash", "e"},
      {SettleRule::DaemonStartUp, "gemini", "gemini-2.0-flash", "e", "gemini", "gemini-2.0-flash",
       "e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.rule));
    SCOPED_TRACE(c.provider + " / " + c.model + " / " + c.endpoint);
    // Starting from default_settings keeps every field the table does not name at its default, so
    // only the three columns can explain a change.
    AiSettings s = default_settings();
    s.provider = c.provider;
    s.model = c.model;
    s.endpoint = c.endpoint;
    // A key that no rule should touch, checked after settling.
    s.api_key = "kept";
    const bool changed = settle_settings(s, c.rule);
    EXPECT_EQ(s.provider, c.settled_provider);
    EXPECT_EQ(s.model, c.settled_model);
    EXPECT_EQ(s.endpoint, c.settled_endpoint);
    EXPECT_EQ(s.api_key, "kept");
    // The reported change must match the table exactly: true only when some expected field differs
    // from its input. A row that is already settled, like the first, must therefore report false
    // even though the rule ran.
    EXPECT_EQ(changed, c.provider != c.settled_provider || c.model != c.settled_model ||
                           c.endpoint != c.settled_endpoint);
  }
}

// Each row reads the same record three ways. Always falls back to the legacy api_key for any
// provider whose own key is unset. ByPrefix falls back to it only where its prefix fits the
// provider. An empty record yields "" in every mode.
TEST(ChooseApiKey, LegacyKeyAndTrimmingVariants) {
  struct Case {
    std::string api_key, gemini_key, openai_key;
    ProviderName provider;
    // One expected key per call below: LegacyKey::Always, then LegacyKey::ByPrefix, then ByPrefix
    // with KeyTest::AsStored.
    std::string always, by_prefix, by_prefix_as_stored;
  };
  const std::vector<Case> cases = {
      {" sk-L ", "", "", ProviderName::OpenAi, "sk-L", "sk-L", ""},
      {" sk-L ", "", "", ProviderName::Gemini, "sk-L", "", "sk-L"},
      {"AIzaL", "", "", ProviderName::OpenAi, "AIzaL", "", ""},
      {"AIzaL", "", "", ProviderName::Other, "AIzaL", "AIzaL", "AIzaL"},
      {"sk-L", "", " sk-own\t", ProviderName::OpenAi, "sk-own", "sk-own", "sk-own"},
      // A key of spaces counts as set only where keys are tested as stored.
      {"sk-L", "", "   ", ProviderName::OpenAi, "sk-L", "sk-L", ""},
      {"AIzaL", "  ", "", ProviderName::Gemini, "AIzaL", "AIzaL", ""},
      {"", "", "", ProviderName::Gemini, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("api_key '" + c.api_key + "' gemini '" + c.gemini_key + "' openai '" +
                 c.openai_key + "' provider " + std::to_string(static_cast<int>(c.provider)));
    AiSettings s = default_settings();
    s.api_key = c.api_key;
    s.gemini_key = c.gemini_key;
    s.openai_key = c.openai_key;
    // A provider's own key wins in every mode when it is set, and it comes back trimmed, as "
    // sk-own\t" gives "sk-own". The legacy fallback is trimmed as well.
    EXPECT_EQ(choose_api_key(s, c.provider, LegacyKey::Always), c.always);
    // ByPrefix gives sk-L to OpenAi and AIzaL to Gemini, but refuses AIzaL for OpenAi and sk-L for
    // Gemini. Other takes the legacy key either way.
    EXPECT_EQ(choose_api_key(s, c.provider, LegacyKey::ByPrefix), c.by_prefix);
    // AsStored tests the keys before trimming. So " sk-L " has no sk- prefix for OpenAi and yields
    // "", and an own key of spaces counts as set, which yields "".
    EXPECT_EQ(choose_api_key(s, c.provider, LegacyKey::ByPrefix, KeyTest::AsStored),
              c.by_prefix_as_stored);
  }
}

TEST(BaseUrl, NamedEndpointIsTrimmedOrFallsBackToTheProviders) {
  EXPECT_EQ(base_url_or_default(" http://h/v1/// ", "openai"), "http://h/v1");
  EXPECT_EQ(base_url_or_default(" / ", "OpenAI"), openai_base_url());
  EXPECT_EQ(base_url_or_default("", "groq"), gemini_compat_base_url());
}

// provider_name is the lenient reading and exact_provider_name the strict one. "Gemini" is Other
// to the strict reading, while "openai" passes both.
TEST(ProviderName, RequestsIgnoreLetterCaseRepairsDoNot) {
  EXPECT_EQ(provider_name("OpenAI"), ProviderName::OpenAi);
  EXPECT_EQ(provider_name("GEMINI"), ProviderName::Gemini);
  EXPECT_EQ(provider_name("groq"), ProviderName::Other);
  EXPECT_EQ(exact_provider_name("Gemini"), ProviderName::Other);
  EXPECT_EQ(exact_provider_name("openai"), ProviderName::OpenAi);
  // U+0130 lower-cases to "i" and a combining dot: not the ASCII name.
  EXPECT_EQ(provider_name("GEM\xC4\xB0N\xC4\xB0"), ProviderName::Other);
  // same_provider treats these two byte-different names as the same provider, so its comparison is
  // not plain byte equality.
  EXPECT_TRUE(same_provider("\xC3\x89x", "\xC3\xA9X"));
}

// read_model_listing gives one result read two ways: is_json is the app's verdict, is_listing the
// daemon's, and models serves both. A "data" array is used even when empty and takes priority over
// "models", while a "data" that is no array is passed over. Entries without a string id are
// dropped, and only the first "models/" is cut off. A model whose supportedGenerationMethods lacks
// generateContent is left out; one with no such field is kept.
TEST(ModelListing, BothReadingsAcceptBothListingShapes) {
  struct Case {
    std::string answer;
    std::optional<List> app;     // nothing: not JSON
    std::optional<List> daemon;  // nothing: not a listing
  };
  // Twenty nested arrays, past the depth either reading accepts.
  const std::string deep = std::string(20, '[') + std::string(20, ']');
  const std::vector<Case> cases = {
      // Both remove "models/" from "data" ids, and leave out what cannot chat.
      {R"({"data":[{"id":"models/gemini-3.7-flash"},{"id":"gemini-x"},{"id":3},"s",)"
       R"({"id":"models/text-embedding-004"},{"id":"whisper-1"}]})",
       List{"gemini-3.7-flash", "gemini-x"}, List{"gemini-3.7-flash", "gemini-x"}},
      {R"({"models":[{"name":"models/a","supportedGenerationMethods":["embedContent"]},)"
       R"({"name":"models/b","supportedGenerationMethods":["countTokens","generateContent"]}]})",
       List{"b"}, List{"b"}},
      {R"({"models":[{"name":"models/gemini-3.8-flash"},{"name":"models/x/models/y"}]})",
       List{"gemini-3.8-flash", "x/models/y"}, List{"gemini-3.8-flash", "x/models/y"}},
      {R"({"data":{"id":"x"},"models":[{"name":"m"}]})", List{"m"}, List{"m"}},
      {R"({"data":[],"models":[{"name":"m"}]})", List{}, List{}},
      {R"([{"id":"x"}])", List{}, std::nullopt},
      {"<html>", std::nullopt, std::nullopt},
      // Neither reads a document nested that deep: a bracket bomb is refused before parsing.
      {deep, std::nullopt, std::nullopt},
      // A number beyond a double is not JSON to either, and no exception escapes.
      {R"({"data":[{"id":"x","n":1e400}]})", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const ListingContent listing = read_model_listing(c.answer);
    // is_json must be false exactly when the app's column is empty.
    EXPECT_EQ(listing.is_json, c.app.has_value());
    if (c.app) {
      EXPECT_EQ(listing.models, *c.app);
    } else {
      // A refused document must come with a reason in json_error.
      EXPECT_FALSE(listing.json_error.empty());
    }
    EXPECT_EQ(listing.is_listing, c.daemon.has_value());
    if (c.daemon) {
      // Where both columns are filled, both compare against the same models field, so the two
      // readings cannot return different lists.
      EXPECT_EQ(listing.models, *c.daemon);
    }
  }
}

// The ids both programs offer: those that answer a chat completion, from OpenAI's and Google's
// listings as they stand.
TEST(ModelListing, OnlyModelsThatCanChatAreOffered) {
  const List chat = {"gpt-4o-mini",
                     "gpt-4o",
                     "gpt-4.1-nano",
                     "o4-mini",
                     "gpt-5",
                     "chatgpt-4o-latest",
                     "gpt-4o-search-preview",
                     "gemini-2.5-pro",
                     "gemini-4.1-flash",
                     "gemini-2.5-flash-lite",
                     "gemma-3-27b-it",
                     "gpt-3.5-turbo"};
  // Many of these share a prefix with an accepted id, so a rule going by family alone would fail
  // here: gpt-5-pro and gpt-5-codex beside gpt-5, o4-mini-deep-research beside o4-mini, and
  // gpt-4o-audio-preview beside gpt-4o-search-preview.
  const List not_chat = {"davinci-002",
                         "babbage-002",
                         "gpt-3.5-turbo-instruct",
                         "o1-pro",
                         "o3-pro-2025-06-10",
                         "gpt-5-pro",
                         "o3-deep-research",
                         "o4-mini-deep-research",
                         "codex-mini-latest",
                         "gpt-5-codex",
                         "computer-use-preview",
                         "sora-2",
                         "gpt-image-1",
                         "dall-e-3",
                         "gpt-4o-audio-preview",
                         "gpt-audio",
                         "gpt-realtime",
                         "gpt-4o-mini-tts",
                         "gpt-4o-transcribe",
                         "whisper-1",
                         "text-embedding-3-small",
                         "omni-moderation-latest",
                         "aqa",
                         "veo-3.0-generate-preview",
                         "imagen-4.0-generate-001",
                         "gemini-2.0-flash-live-001",
                         "gemini-live-2.5-flash-preview",
                         "gemini-2.5-flash-preview-native-audio-dialog",
                         "gemini-2.5-flash-image-preview",
                         "gemini-embedding-001"};
  // Each failure names the offending id.
  for (const std::string& id : chat) EXPECT_TRUE(is_chat_model_id(id)) << id;
  for (const std::string& id : not_chat) EXPECT_FALSE(is_chat_model_id(id)) << id;
}

// gemini_reply_texts collects each candidate's text parts in order. It skips parts marked
// thought:true but keeps thought:false, skips a non-string text, a part that is no object and a
// candidate whose content is no object, and keeps text as written, leading space included.
// Candidates that are no array give no texts.
TEST(GeminiReply, TextsSkipThoughtsAndErrorsFallBackOnUnavailability) {
  const auto texts = [](const std::string& answer) {
    // The parse result is dereferenced, so every answer fed here must be valid JSON.
    return gemini_reply_texts(*parse_json_document(answer));
  };
  EXPECT_EQ(texts(R"({"candidates":[{"content":{"parts":[{"text":"a","thought":true},)"
                  R"({"text":"b","thought":false},{"text":3},"c",{"text":" d"}]}},)"
                  R"({"content":{"parts":[{"text":"e"}]}},{"content":"x"}]})"),
            (List{"b", " d", "e"}));
  EXPECT_EQ(texts(R"({"candidates":{"content":{"parts":[{"text":"a"}]}}})"), List{});
  // An unfinished document parses to nothing.
  EXPECT_FALSE(parse_json_document("{"));

  // code is expected as 0 where the error has no numeric code, as the OpenAI-style rows with a
  // string or null code show. http_status defaults to 0 for rows that pass no status.
  struct ErrorCase {
    std::string answer;
    std::optional<std::int64_t> code;  // nothing: no error document
    std::optional<std::string> message;
    ErrorCause cause;
    int http_status = 0;
  };
  // A 429 stays RateLimited though its message says UNAVAILABLE, and a 500 saying "unavailable" is
  // ServerError, not Busy. A 429 is ZeroQuota when its message names limit: 0 or a violation has
  // quotaValue "0". An error inside a top-level array is still found. A code beyond int64 reads as
  // 0, and a non-string message as nothing.
  const std::vector<ErrorCase> cases = {
      {R"({"error":{"code":503,"message":"busy"}})", 503, "busy", ErrorCause::Busy},
      {R"([{"error":{"code":404}}])", 404, std::nullopt, ErrorCause::ModelMissing},
      {R"({"error":{"code":400,"message":"model is not found"}})", 400, "model is not found",
       ErrorCause::ModelMissing},
      {R"({"error":{"code":429,"message":"Service UNAVAILABLE"}})", 429, "Service UNAVAILABLE",
       ErrorCause::RateLimited},
      {R"({"error":{"code":429,"message":"Quota exceeded for metric: x, limit: 0, model: m"}})",
       429, "Quota exceeded for metric: x, limit: 0, model: m", ErrorCause::ZeroQuota},
      {R"({"error":{"code":429,"status":"RESOURCE_EXHAUSTED","details":[{"violations":[)"
       R"({"quotaId":"q","quotaValue":"0"}]}]}})",
       429, std::nullopt, ErrorCause::ZeroQuota},
      {R"({"error":{"code":500,"message":"unavailable"}})", 500, "unavailable",
       ErrorCause::ServerError},
      {R"({"error":{"code":400,"message":"User location is not supported for the API use.",)"
       R"("status":"FAILED_PRECONDITION"}})",
       400, "User location is not supported for the API use.", ErrorCause::Region},
      {R"({"error":{"message":"m","type":"invalid_request_error","param":"messages",)"
       R"("code":"context_length_exceeded"}})",
       0, "m", ErrorCause::TooLong},
      {R"({"error":{"message":"This is not a chat model and thus not supported in the )"
       R"(v1/chat/completions endpoint.","param":"model","code":null}})",
       0, "This is not a chat model and thus not supported in the v1/chat/completions endpoint.",
       ErrorCause::NotChatModel, 404},
      {R"({"error":{"message":"Incorrect API key provided"}})", 0, "Incorrect API key provided",
       ErrorCause::KeyProblem, 401},
      {R"({"error":{"message":"x","type":"server_error","param":null,"code":null}})", 0, "x",
       ErrorCause::ServerError, 500},
      {R"({"error":{"code":18446744073709551615,"message":1}})", 0, std::nullopt,
       ErrorCause::Other},
      {R"({"error":"flat"})", 0, std::nullopt, ErrorCause::Other},
      {R"([])", std::nullopt, std::nullopt, ErrorCause::Other},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.answer);
    // Every answer is valid JSON, so the dereference holds; "[]" yields no error at all.
    const auto error = find_service_error(*parse_json_document(c.answer));
    // Stopping on a mismatch keeps *c.code and error-> from being read when one side is empty.
    ASSERT_EQ(error.has_value(), c.code.has_value());
    if (!error) continue;
    EXPECT_EQ(error->code, *c.code);
    EXPECT_EQ(error->message, c.message);
    // The cause also reads the HTTP status: NotChatModel, KeyProblem and the typed server_error
    // row are expected with 404, 401 and 500 passed.
    EXPECT_EQ(error_cause(*error, c.http_status), c.cause);
  }
}

// parse_manifest is the app's strict reading and read_manifest_leniently the daemon's. The daemon
// accepts a document without a version, reading the version as "1.2.3". It drops a size_mb that is
// no number and a null sha256 instead of refusing the document. For the array form both accept,
// the daemon's version is still "1.2.3", not the "1.4" in the array.
TEST(ManifestReadings, TheDaemonReadsLenientlyWhereTheAppRefuses) {
  struct Case {
    std::string text;
    bool app_accepts;
    bool daemon_accepts;
    std::string daemon_version;
    std::optional<double> daemon_size;
    std::optional<std::string> daemon_sha256;
  };
  // The fields all three object rows share; rows add version, size_mb and sha256 around them.
  const std::string base = R"("name":"n","changelog":"c","download_url":"u")";
  const std::vector<Case> cases = {
      {"{\"version\":\"1.3\"," + base + ",\"size_mb\":12.3,\"sha256\":\"ab\"}", true, true, "1.3",
       12.3, "ab"},
      {"{" + base + "}", false, true, "1.2.3", std::nullopt, std::nullopt},
      {"{\"version\":\"2\"," + base + ",\"size_mb\":\"big\",\"sha256\":null}", false, true, "2",
       std::nullopt, std::nullopt},
      {R"(["1.4","n","c","u",2])", true, true, "1.2.3", std::nullopt, std::nullopt},
      {"<html>", false, false, "", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_manifest(c.text).ok(), c.app_accepts);
    // lenient carries the manifest, with size_mb kept beside it as an optional double.
    const auto lenient = read_manifest_leniently(c.text);
    ASSERT_EQ(lenient.has_value(), c.daemon_accepts);
    if (!lenient) continue;
    EXPECT_EQ(lenient->manifest.version, c.daemon_version);
    EXPECT_EQ(lenient->size_mb, c.daemon_size);  // all 64 bits: 12.3, not the float's 12.30000019
    EXPECT_EQ(lenient->manifest.sha256, c.daemon_sha256);
  }
}

// With "1.2.3" as the running version, is_newer_version counts an extra ".0" as newer but not
// "v1.2.3" or "". is_other_version is true for every row but "1.2.3" itself, the "v" and empty
// rows included.
TEST(VersionRules, NewerForTheAppAnyOtherForTheDaemon) {
  struct Case {
    const char* version;
    bool newer, other;
  };
  const Case cases[] = {
      {"1.2.4", true, true},   {"1.2.2", false, true},  {"1.2.3", false, false},
      {"v1.2.3", false, true}, {"1.2.3.0", true, true}, {"", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_newer_version(c.version, "1.2.3"), c.newer) << c.version;
    EXPECT_EQ(is_other_version(c.version, "1.2.3"), c.other) << c.version;
  }
}

}  // namespace
}  // namespace zanli
