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

// The built-in names in the order they stand in for a model that is busy; dictation walks them
// after the chat's own model.
inline constexpr std::array<std::string_view, 3> DEFAULT_GEMINI_CHAIN = {
    ACCEPTED_GEMINI_MODELS[0], ACCEPTED_GEMINI_MODELS[2], ACCEPTED_GEMINI_MODELS[1]};
inline constexpr std::array<std::string_view, 3> AUDIO_MODEL_CHAIN = DEFAULT_GEMINI_CHAIN;

// Exactly one of the accepted Gemini names (letter case counts).
bool is_accepted_gemini_model(std::string_view model);
// A name Google's Gemini API serves for chat: "gemini…" or its open "gemma…" models.
bool is_gemini_family_model(std::string_view model);
// Gemma models take no system instruction; the system prompt travels in the first user turn.
bool is_gemma_model(std::string_view model);

// The models a Gemini chat request tries in turn: the stored one first, whatever its name (the
// model shown is the model asked), then the built-in names, which stand in only while it is
// busy. A blank stored model starts with the default.
std::vector<std::string> gemini_model_chain(std::string_view stored_model);

// A Gemini record's model: kept when it is a Gemini-family name, else the default.
std::string repaired_gemini_model(std::string_view model);
// The model of an OpenAI record or request: kept unless it is a Gemini-family name or blank,
// else the default OpenAI model.
std::string repaired_openai_model(std::string_view model);

// Which listed model to move to or to propose: the built-in names in order of preference, then
// (for Gemini) the first listed name with "gemini" and "flash" in it, then any listed Gemini
// name. Both the auto-heal's replacement and the phone page's recommendation choose alike, so
// that after Google retires the built-in names both still name a model that exists.
enum class ModelChoice { Replacement, Recommendation };
// For provider "openai" (any letter case) an OpenAI model, for any other a Gemini one; the last
// resort is the provider's default, which need not be listed.
std::string choose_listed_model(std::string_view provider, const std::vector<std::string>& models,
                                ModelChoice choice);

}  // namespace zanli
