#pragma once

#include <cstdint>

namespace zanli {

// The screen shown and receiving buttons. Every screen but Chat draws a panel over the chat view.
enum class Screen : std::uint8_t {
  Chat = 0,
  Keyboard = 1,
  Presets = 2,
  Settings = 3,  // drawn and handled, but nothing enters it
  QrLogin = 4,
  VoiceDictation = 5,
  Update = 6,
  Chats = 7,  // the saved conversations
};

}  // namespace zanli
