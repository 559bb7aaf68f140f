#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Every model name both programs know, and the orders they try or prefer them in. A name that a
// provider retires changes here and nowhere else.
namespace zanli {

inline constexpr std::string_view DEFAULT_GEMINI_MODEL = "gemini-3.8-flash";
inline constexpr std::string_view DEFAULT_OPENAI_MODEL = "gpt-4o-mini";
// The second choice when the OpenAI listing lacks the default.
inline constexpr std::string_view SECOND_OPENAI_MODEL = "gpt-4o";
// The name the daemon's start-up still repairs: the default of old releases.
inline constexpr std::string_view RETIRED_GEMINI_MODEL = "gemini-2.5-flash";

// The Gemini names a Gemini record may keep, in order of preference.
inline constexpr std::array<std::string_view, 3> ACCEPTED_GEMINI_MODELS = {
    DEFAULT_GEMINI_MODEL, "gemini-3.7-flash", "gemini-3.5-flash-lite"};
// The OpenAI names a listing is searched for, in order of preference.
inline constexpr std::array<std::string_view, 2> PREFERRED_OPENAI_MODELS = {DEFAULT_OPENAI_MODEL,
                                                                            SECOND_OPENAI_MODEL};

using GeminiModelChain = std::array<std::string_view, 3>;
// The chain of a chat request whose stored model is the default or unknown; dictation always
// walks this one, whatever model the chat uses.
inline constexpr GeminiModelChain DEFAULT_GEMINI_CHAIN = {
    ACCEPTED_GEMINI_MODELS[0], ACCEPTED_GEMINI_MODELS[2], ACCEPTED_GEMINI_MODELS[1]};
inline constexpr GeminiModelChain AUDIO_MODEL_CHAIN = DEFAULT_GEMINI_CHAIN;

// Exactly one of the accepted Gemini names (letter case counts).
bool is_accepted_gemini_model(std::string_view model);

// The three models a Gemini chat request tries in turn, starting from the stored one when it is
// one of the accepted names (compared exactly), then the others in chain order.
GeminiModelChain gemini_model_chain(std::string_view stored_model);

// A Gemini record's model: kept when it is accepted, else the default.
std::string repaired_gemini_model(std::string_view model);
// The model of an OpenAI record or request: kept unless it begins with "gemini" or is blank,
// else the default OpenAI model.
std::string repaired_openai_model(std::string_view model);

// Which listed model to move to or to propose. The auto-heal's replacement also takes OpenAI's
// second choice and, for Gemini, any listed name with "gemini" and "flash" in it; the phone
// page's recommendation looks only for the accepted Gemini names and always proposes the default
// OpenAI model.
enum class ModelChoice { Replacement, Recommendation };
// For provider "openai" (any letter case) an OpenAI model, for any other a Gemini one; the last
// resort is the provider's default, which need not be listed.
std::string choose_listed_model(std::string_view provider, const std::vector<std::string>& models,
                                ModelChoice choice);

}  // namespace zanli
