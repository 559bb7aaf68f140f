/*
 * Writes an AiSettings record as JSON text in two layouts from one member list. members builds
 * (key, value text) pairs in the fixed order, adding temperature only for the daemon.
 * format_settings lays them out one per line with a two-space indent. format_settings_compact
 * always uses the daemon list and adds no white space.
 */
#include "settings/ai_settings.h"
#include "text/json_text.h"

#include <utility>
#include <vector>

namespace zanli {
namespace {

// Members in their fixed order, each as (key, JSON value text).
std::vector<std::pair<std::string_view, std::string>> members(const AiSettings& s,
                                                              SettingsFlavor flavor) {
  std::vector<std::pair<std::string_view, std::string>> out = {
      {"provider", json_quote(s.provider)},
      {"api_key", json_quote(s.api_key)},
      {"gemini_key", json_quote(s.gemini_key)},
      {"openrouter_key", json_quote(s.openrouter_key)},
      {"openai_key", json_quote(s.openai_key)},
      {"groq_key", json_quote(s.groq_key)},
      {"model", json_quote(s.model)},
      {"endpoint", json_quote(s.endpoint)},
      {"system_prompt", json_quote(s.system_prompt)},
  };
  // Appending here puts temperature between system_prompt and theme, the same place it holds in
  // AiSettings.
  if (flavor == SettingsFlavor::Daemon) out.emplace_back("temperature", json_float(s.temperature));
  out.emplace_back("theme", json_quote(s.theme));
  out.emplace_back("voice_output", s.voice_output ? "true" : "false");
  out.emplace_back("voice_lang", json_quote(s.voice_lang));
  out.emplace_back("save_chats", s.save_chats ? "true" : "false");
  return out;
}

}  // namespace

std::string format_settings(const AiSettings& settings, SettingsFlavor flavor) {
  std::string out = "{\n";
  bool first = true;
  for (const auto& [key, value] : members(settings, flavor)) {
    // The separator goes before every member but the first, so the last member has no trailing
    // comma.
    if (!first) out += ",\n";
    first = false;
    out += "  \"";
    out += key;
    out += "\": ";
    out += value;
  }
  out += "\n}";
  return out;
}

std::string format_settings_compact(const AiSettings& settings) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : members(settings, SettingsFlavor::Daemon)) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += key;
    out += "\":";
    out += value;
  }
  out += '}';
  return out;
}

}  // namespace zanli
