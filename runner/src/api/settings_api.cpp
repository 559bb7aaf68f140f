#include "api/settings_api.h"

#include <array>
#include <optional>
#include <utility>

#include "log/diagnostics.h"
#include "provider/provider.h"
#include "settings/settle_settings.h"
#include "text/json_text.h"
#include "text/utf8.h"

namespace zanli::runner {
namespace {

constexpr std::string_view INVALID_SETTINGS_BODY = "{\"error\":\"Invalid settings payload\"}";
constexpr std::string_view SAVE_FAILED_BODY = "{\"error\":\"Could not save settings\"}";

constexpr std::array<std::string AiSettings::*, 5> KEY_MEMBERS{
    &AiSettings::api_key, &AiSettings::gemini_key, &AiSettings::openrouter_key,
    &AiSettings::openai_key, &AiSettings::groq_key};

// Far above any real key, model name or language code, far below what would bloat the file the
// app re-reads whenever it changes.
constexpr std::size_t MAX_SHORT_MEMBER_BYTES = 256;
constexpr std::size_t MAX_SYSTEM_PROMPT_BYTES = 16 * 1024;

// "\"name\" problem", appended piece by piece: GCC 12 at -O3 warns (wrongly) about overlapping
// copies in a chain of string concatenations here.
std::string quoted_problem(std::string_view name, std::string_view problem) {
  std::string text;
  text.reserve(name.size() + problem.size() + 3);
  text.push_back('"');
  text.append(name);
  text.append("\" ");
  text.append(problem);
  return text;
}

// Why a posted record is refused: its first member that is too long or holds a control
// character (none of these is text, and in a URL or header one would make two readers see two
// different values), by its name in the file.
std::optional<std::string> refused_member(const AiSettings& settings) {
  const std::array<std::pair<std::string_view, const std::string*>, 10> short_members{{
      {"provider", &settings.provider},
      {"api_key", &settings.api_key},
      {"gemini_key", &settings.gemini_key},
      {"openrouter_key", &settings.openrouter_key},
      {"openai_key", &settings.openai_key},
      {"groq_key", &settings.groq_key},
      {"model", &settings.model},
      {"endpoint", &settings.endpoint},
      {"theme", &settings.theme},
      {"voice_lang", &settings.voice_lang},
  }};
  for (const auto& [name, value] : short_members) {
    if (value->size() > MAX_SHORT_MEMBER_BYTES) return quoted_problem(name, "is too long");
    if (has_control_character(*value)) return quoted_problem(name, "holds a control character");
  }
  if (settings.system_prompt.size() > MAX_SYSTEM_PROMPT_BYTES) {
    return "\"system_prompt\" is too long";
  }
  return std::nullopt;
}

}  // namespace

std::string mask_key(std::string_view key) {
  const auto characters = decode_utf8(key);
  constexpr std::size_t SHOWN = 4;
  if (characters.size() <= SHOWN) return std::string(characters.size(), '*');
  std::string masked_text(characters.size() - SHOWN, '*');
  for (std::size_t i = characters.size() - SHOWN; i < characters.size(); ++i) {
    append_utf8(masked_text, characters[i]);
  }
  return masked_text;
}

AiSettings masked(const AiSettings& settings) {
  AiSettings copy = settings;
  for (const auto member : KEY_MEMBERS) copy.*member = mask_key(copy.*member);
  return copy;
}

AiSettings settle_posted_settings(AiSettings posted, const AiSettings& stored) {
  for (const auto member : KEY_MEMBERS) {
    const std::string& kept = stored.*member;
    if (!kept.empty() && posted.*member == mask_key(kept)) posted.*member = kept;
  }

  const std::string key = trim_copy(posted.api_key);
  if (!key.empty()) {
    const bool openai = starts_with(key, OPENAI_SECRET_KEY_PREFIX);
    (openai ? posted.openai_key : posted.gemini_key) = key;
    use_provider_profile(posted, openai ? ProviderName::OpenAi : ProviderName::Gemini);
  }
  settle_settings(posted, SettleRule::DaemonPost);
  return posted;
}

HttpResponse answer_settings_get(DaemonContext& context) {
  std::lock_guard guard(context.state.lock);
  adopt_settings_file_changes(context.state);
  return json_response(200, format_settings_compact(masked(context.state.settings)));
}

HttpResponse answer_settings_post(DaemonContext& context, const std::string& body) {
  if (!is_valid_utf8(body) || !json_nesting_at_most(body, MAX_REQUEST_JSON_DEPTH)) {
    return text_response(400, std::string(INVALID_SETTINGS_BODY));
  }
  auto posted = parse_settings(body, SettingsFlavor::Daemon);
  if (!posted) return text_response(400, std::string(INVALID_SETTINGS_BODY));
  if (const auto reason = refused_member(posted.value())) {
    print_diagnostic("[Runner]", "Refused settings: " + *reason);
    return text_response(400, std::string(INVALID_SETTINGS_BODY));
  }

  std::lock_guard guard(context.state.lock);
  adopt_settings_file_changes(context.state);
  const AiSettings settled =
      settle_posted_settings(std::move(posted.value()), context.state.settings);
  // Saved only as a file both programs will read back at their next start: a prompt whose
  // escapes swell it past the read limit would otherwise be answered as stored and then lost.
  if (!loadable_settings_text(settled, SettingsFlavor::Daemon)) {
    print_diagnostic("[Runner]", "Refused settings: the file would not read back");
    return text_response(400, std::string(INVALID_SETTINGS_BODY));
  }
  if (!store_settings(context.state, settled)) {
    print_diagnostic("[Runner]", "Could not save settings to " + context.state.settings_path);
    return json_response(500, std::string(SAVE_FAILED_BODY));
  }
  return json_response(200, format_settings_compact(masked(context.state.settings)));
}

}  // namespace zanli::runner
