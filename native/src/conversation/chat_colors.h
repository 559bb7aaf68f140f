#pragma once

#include <cstdint>

namespace zanli {

// Colours of the chat view that differ between the light and the dark theme.
struct ChatColors {
  std::uint32_t header;          // header bar, idle card fill
  std::uint32_t separator;       // header line, assistant outline, idle card outline
  std::uint32_t primary_text;    // title, assistant text, headline
  std::uint32_t secondary_text;  // subline, idle icon
  std::uint32_t accent;          // model pill text, assistant label
  std::uint32_t pill_fill;
  std::uint32_t pill_outline;
  std::uint32_t user_fill;
  std::uint32_t user_outline;
  std::uint32_t user_text;
  std::uint32_t assistant_fill;
  std::uint32_t card_text;
  std::uint32_t selected_card_fill;
  std::uint32_t focus;       // selected card outline and icon
  std::uint32_t focus_text;  // selected card title
};

inline constexpr ChatColors LIGHT_CHAT_COLORS = {
    0xFFFFFFFF, 0xFFE2E8F0, 0xFF1E293B, 0xFF64748B, 0xFF0369A1, 0xFFE0F2FE, 0xFFBAE6FD, 0xFFD3E3FD,
    0xFFA8C7FA, 0xFF041E49, 0xFFFFFFFF, 0xFF334155, 0xFFE0F2FE, 0xFF0284C7, 0xFF0284C7};

inline constexpr ChatColors DARK_CHAT_COLORS = {
    0xFF18191B, 0xFF2D2E30, 0xFFF3F4F6, 0xFF9CA3AF, 0xFF38BDF8, 0xFF1E1F20, 0xFF2D2E30, 0xFF1E3A8A,
    0xFF38BDF8, 0xFFFFFFFF, 0xFF1E1F20, 0xFFD1D5DB, 0xFF1E2638, 0xFF38BDF8, 0xFFFFFFFF};

inline const ChatColors& chat_colors(bool dark) {
  return dark ? DARK_CHAT_COLORS : LIGHT_CHAT_COLORS;
}

}  // namespace zanli
