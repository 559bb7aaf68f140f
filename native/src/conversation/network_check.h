#pragma once

#include <string>
#include <string_view>

namespace zanli {

struct AppState;

// Said once in the chat when the console's Wi-Fi is off or blocked, instead of a failed request.
inline constexpr std::string_view WIFI_OFF_NOTE =
    "[!] Wi-Fi is off. Turn it on in the system settings, then send your prompt again.";

// Looks up the local address again and, where the firmware may leave Wi-Fi off (MinUI, NextUI),
// whether it is: the chat gets the note when Wi-Fi turned off since the last check.
void check_network(AppState& state);

// Before a prompt is sent: with Wi-Fi off, the prompt goes back to the keyboard's text, the chat
// shows the note (not twice in a row) and true is returned; nothing is sent.
bool hold_prompt_while_offline(AppState& state, const std::string& prompt);

}  // namespace zanli
