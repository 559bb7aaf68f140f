/*
 * Handles a prompt posted from the phone. It checks the JSON body and its prompt, and refuses a
 * prompt that follows the last accepted one too closely. It then writes the prompt as the app's
 * command file, unless an earlier command is still waiting.
 */
#include "api/ask_api.h"

#include <nlohmann/json.hpp>

#include "config/shared_files.h"
#include "files/files.h"
#include "log/diagnostics.h"
#include "text/json_text.h"

namespace zanli::runner {

HttpResponse answer_ask(DaemonContext& context, const std::string& body) {
  // Too deep a nesting is not parsed: the null document that takes its place yields an empty
  // prompt, and so a 400.
  const auto document = json_nesting_at_most(body, MAX_REQUEST_JSON_DEPTH)
                            ? nlohmann::json::parse(body, nullptr, false)
                            : nlohmann::json();
  std::string prompt;
  if (document.is_object()) {
    const auto member = document.find("prompt");
    if (member != document.end() && member->is_string()) prompt = member->get<std::string>();
  }
  // An empty prompt also covers a body that is missing, not a string or not parseable.
  if (prompt.empty() || prompt.size() > MAX_PROMPT_BYTES) {
    return json_response(400, "{\"error\":\"Invalid prompt\"}");
  }
  if (context.last_prompt_at &&
      std::chrono::steady_clock::now() - *context.last_prompt_at < PROMPT_INTERVAL) {
    print_diagnostic("[Runner]", "Refused /api/ask: another prompt came less than " +
                                     std::to_string(PROMPT_INTERVAL.count()) + " s ago");
    HttpResponse refused = json_response(429, "{\"error\":\"Too many prompts; wait a moment\"}");
    refused.headers.emplace_back("Retry-After", std::to_string(PROMPT_INTERVAL.count()));
    return refused;
  }

  // Answered at once: waiting here would hold every other request behind this one.
  const std::string command_path = command_file_path();
  if (file_exists(command_path)) return json_response(409, "{\"error\":\"Console is busy\"}");
  if (!write_file_atomically(command_path, std::string(ASK_COMMAND_PREFIX) + prompt)) {
    return json_response(500, "{\"error\":\"Could not reach the console\"}");
  }
  // Set only after a successful hand-over, so refused, busy or failed requests do not start the
  // interval.
  context.last_prompt_at = std::chrono::steady_clock::now();
  return json_response(200, "{\"success\":true}");
}

}  // namespace zanli::runner
