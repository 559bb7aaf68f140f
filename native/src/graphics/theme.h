#pragma once

#include <string_view>

#include "pixels/color.h"

namespace zanli {

// Colours that stay the same in both themes, named once.
inline constexpr Color ACCENT_SKY = 0xFF38BDF8;     // focus outlines, the cursor, the model line
inline constexpr Color SUCCESS_GREEN = 0xFF34D399;  // linked, up to date, an update ready
inline constexpr Color RAISED_NAVY = 0xFF1E3A8A;    // raised fills: SEND, the microphone disc
inline constexpr Color SELECTED_NAVY = 0xFF1E2638;  // a selected row or card on a dark fill

// The panels drawn over the chat view (keyboard, presets, settings, pairing, dictation, update).
struct PanelPalette {
  Color backdrop;   // over the whole screen under the panel
  Color fill;       // the panel itself
  Color outline;    // its 2-pixel border
  Color separator;  // the line under the title
  Color title;
  Color footer;  // the button legend at the bottom
};

// The panels keep their dark look in both themes.
inline constexpr PanelPalette PANEL_PALETTE{
    .backdrop = 0xEE0B0F14,
    .fill = 0xFF131314,
    .outline = 0xFF4285F4,
    .separator = 0xFF2D2E30,
    .title = 0xFFFFFFFF,
    .footer = 0xFF9CA3AF,
};

// The colours of one theme: the display's own (dock, hint line, background) and those of the
// chat view.
struct Theme {
  bool is_dark;
  Color background;  // clears the back buffer at the start of every drawn frame
  // Voice dock and hint line.
  Color dock_border;
  Color hint_text;
  Color button_active_fill;
  Color button_active_ring;
  Color button_idle_fill;
  Color button_idle_ring;
  Color button_idle_icon;
  // Chat view.
  Color header;          // header bar, idle card fill
  Color separator;       // header line, assistant outline, idle card outline
  Color primary_text;    // title, assistant text, headline
  Color secondary_text;  // subline, idle icon
  Color accent;          // model pill text, assistant label
  Color pill_fill;
  Color pill_outline;
  Color user_fill;
  Color user_outline;
  Color user_text;
  Color assistant_fill;
  Color card_text;
  Color selected_card_fill;
  Color focus;       // selected outline and icon
  Color focus_text;  // selected card title
  // Formatted answers.
  Color code_fill;  // under code and formulas
  Color quote_bar;  // left of quoted text; also horizontal rules
  PanelPalette panel;
};

inline constexpr Theme LIGHT_THEME{
    .is_dark = false,
    .background = 0xFFF0F4F9,
    .dock_border = 0xFFE2E8F0,
    .hint_text = 0xFF64748B,
    .button_active_fill = 0xFFE0F2FE,
    .button_active_ring = 0xFF0284C7,
    .button_idle_fill = 0xFFFFFFFF,
    .button_idle_ring = 0xFFCBD5E1,
    .button_idle_icon = 0xFF64748B,
    .header = 0xFFFFFFFF,
    .separator = 0xFFE2E8F0,
    .primary_text = 0xFF1E293B,
    .secondary_text = 0xFF64748B,
    .accent = 0xFF0369A1,
    .pill_fill = 0xFFE0F2FE,
    .pill_outline = 0xFFBAE6FD,
    .user_fill = 0xFFD3E3FD,
    .user_outline = 0xFFA8C7FA,
    .user_text = 0xFF041E49,
    .assistant_fill = 0xFFFFFFFF,
    .card_text = 0xFF334155,
    .selected_card_fill = 0xFFE0F2FE,
    .focus = 0xFF0284C7,
    .focus_text = 0xFF0284C7,
    .code_fill = 0xFFEEF2F7,
    .quote_bar = 0xFFCBD5E1,
    .panel = PANEL_PALETTE,
};

inline constexpr Theme DARK_THEME{
    .is_dark = true,
    .background = 0xFF131314,
    .dock_border = 0xFF2D2E30,
    .hint_text = 0xFF9CA3AF,
    .button_active_fill = SELECTED_NAVY,
    .button_active_ring = ACCENT_SKY,
    .button_idle_fill = 0xFF25272B,
    .button_idle_ring = 0xFF374151,
    .button_idle_icon = 0xFF9CA3AF,
    .header = 0xFF18191B,
    .separator = 0xFF2D2E30,
    .primary_text = 0xFFF3F4F6,
    .secondary_text = 0xFF9CA3AF,
    .accent = ACCENT_SKY,
    .pill_fill = 0xFF1E1F20,
    .pill_outline = 0xFF2D2E30,
    .user_fill = RAISED_NAVY,
    .user_outline = ACCENT_SKY,
    .user_text = 0xFFFFFFFF,
    .assistant_fill = 0xFF1E1F20,
    .card_text = 0xFFD1D5DB,
    .selected_card_fill = SELECTED_NAVY,
    .focus = ACCENT_SKY,
    .focus_text = 0xFFFFFFFF,
    .code_fill = 0xFF2A2B2E,
    .quote_bar = 0xFF4B5563,
    .panel = PANEL_PALETTE,
};

// "light" in any ASCII letter case selects the light theme; anything else (empty too) the dark.
const Theme& choose_theme(std::string_view theme_setting);

}  // namespace zanli
