#pragma once

#include <string>
#include <string_view>

#include "daemon/daemon_state.h"
#include "http/http_message.h"
#include "settings/ai_settings.h"

namespace zanli::runner {

// Every character but the last four replaced by "*"; four or fewer are all "*".
std::string mask_key(std::string_view key);
// The record with its five key members masked, so answers never carry a key in the clear.
AiSettings masked(const AiSettings& settings);

// What a posted record becomes before it is stored: masked keys sent back unchanged keep the
// stored key, the legacy "api_key" picks the provider, and the model must suit the provider.
AiSettings settle_posted_settings(AiSettings posted, const AiSettings& stored);

HttpResponse answer_settings_get(DaemonContext& context);
HttpResponse answer_settings_post(DaemonContext& context, const std::string& body);

}  // namespace zanli::runner
