/*
 * Checks how provider settings turn into request details and how raw service errors become
 * messages for the user. The provider name is lower-cased before a base URL or key is chosen, and
 * keys are trimmed of whitespace; a provider's own nonblank key wins over the shared api_key.
 * switch_provider moves the settings to another profile and adds a notice when that profile has no
 * key. classify_error tries its rows in order and returns either a fixed friendly message or the
 * raw text unchanged.
 */
#include <gtest/gtest.h>

#include "config/overrides.h"
#include "errors/classify_error.h"
#include "provider/provider.h"

namespace zanli {
namespace {

TEST(Provider, KeyAndBaseUrlFollowTheLowerCasedProvider) {
  AiSettings s = default_settings();
  s.provider = "OpenAI";
  // The padding is trimmed; with no OpenAI key of its own, the shared api_key is used.
  s.api_key = " sk-legacy ";
  EXPECT_EQ(default_base_url(s.provider), openai_base_url());
  EXPECT_EQ(effective_api_key(s), "sk-legacy");
  // Once the provider's own key is set it wins over api_key, trimmed of its tab and newline.
  s.openai_key = "\tsk-own\n";
  EXPECT_EQ(effective_api_key(s), "sk-own");

  s.provider = "gemini";
  // Keys of only whitespace trim to empty on both sides, so the result is an empty key rather than
  // a fallback.
  s.gemini_key = "   ";
  s.api_key = "  ";
  EXPECT_EQ(effective_api_key(s), "");

  s.provider = "groq";  // adopted while running: OpenAI form, Gemini URL and key
  s.gemini_key = "AIzaSyG";
  s.model = "gemini-3.8-flash";
  EXPECT_EQ(request_form(s), RequestForm::OpenAiCompatible);
  EXPECT_EQ(default_base_url(s.provider), gemini_compat_base_url());
  EXPECT_EQ(effective_api_key(s), "AIzaSyG");
  // For the OpenAI form, a Gemini model name is swapped for gpt-4o-mini, while any other name such
  // as llama passes through.
  EXPECT_EQ(openai_form_model(s), "gpt-4o-mini");
  s.model = "llama";
  EXPECT_EQ(openai_form_model(s), "llama");
  s.provider = "GEMINI";
  EXPECT_EQ(request_form(s), RequestForm::NativeGemini);
}

TEST(Provider, SwitchAlternatesProfilesAndWarnsWithoutKey) {
  AiSettings s = default_settings();
  s.provider = "openai";
  s.model = "gpt-4.1";  // a hand-entered model: the OpenAI profile again
  // A model outside the known profiles counts as the OpenAI profile, so the switch lands on OpenAI
  // again, with its default model and URL, and warns that no key is set.
  auto first = switch_provider(s);
  EXPECT_EQ(first.settings.provider, "openai");
  EXPECT_EQ(first.settings.model, "gpt-4o-mini");
  EXPECT_EQ(first.settings.endpoint, openai_base_url());
  ASSERT_TRUE(first.notice);
  EXPECT_EQ(*first.notice,
            "Switched to ChatGPT (OpenAI) (gpt-4o-mini).\n\n⚠️ No API key set for ChatGPT "
            "(OpenAI) yet.\nPress [SELECT] to scan QR & paste your key with phone camera.");

  // The shared api_key is enough for the Gemini profile, so the second switch carries no notice
  // and keeps the key.
  first.settings.api_key = "AIzaSyLegacy";
  auto second = switch_provider(first.settings);
  EXPECT_EQ(second.settings.provider, "gemini");
  EXPECT_EQ(second.settings.model, "gemini-3.8-flash");
  EXPECT_EQ(second.settings.endpoint, gemini_compat_base_url());
  EXPECT_FALSE(second.notice);  // api_key serves Gemini
  EXPECT_EQ(second.settings.api_key, "AIzaSyLegacy");
}

TEST(ClassifyError, RowsInOrderWithExactMessages) {
  struct Case {
    const char* provider;
    const char* raw;
    std::size_t length;  // bytes of the friendly message; 0: passed through
  };
  // Only message lengths are compared, which fixes which row matched first: "billing issue and
  // rate limit" gets the same 225-byte message as the quota error, so billing and quota are tested
  // before rate limits. The last text matches no row and comes back unchanged.
  const Case cases[] = {
      {"openai", "Error: Insufficient_Quota", 225},
      {"openai", "billing issue and rate limit", 225},
      {"gemini", "Missing Authentication Header", 131},
      {"Gemini", "API key not valid. Please pass a valid API key.", 118},
      {"openai", "Incorrect API key provided: invalid_api_key", 115},
      {"groq", "API_KEY_INVALID", 115},
      {"gemini", "429 Too Many Requests", 103},
      {"gemini", "The model is overloaded. UNAVAILABLE", 81},
      {"gemini", "This model is currently experiencing high demand", 81},
      {"gemini", "models/gemini-9 is not found for API version v1beta", 0},
  };
  for (const auto& c : cases) {
    const std::string message = classify_error(c.provider, c.raw);
    if (c.length == 0) {
      EXPECT_EQ(message, c.raw);
    } else {
      EXPECT_EQ(message.size(), c.length) << c.raw;
      EXPECT_EQ(message.rfind("⚠️ ", 0), 0u) << c.raw;
    }
  }
  // The invalid-key message names the provider's own key page, chosen from the provider argument.
  EXPECT_NE(classify_error("gemini", "api key not valid").find("aistudio.google.com!"),
            std::string::npos);
  EXPECT_NE(classify_error("openai", "api key not valid").find("platform.openai.com!"),
            std::string::npos);
}

}  // namespace
}  // namespace zanli
