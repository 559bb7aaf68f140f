/*
 * Draws the Saved Chats panel: the frame and title, a corner note, then a scrolling window of
 * rows, then a footer. `chats_rows_shown` and `first_chat_row` decide which rows fit, so the
 * selected row is always inside the window. The view is read only, and every change comes from the
 * button handler.
 */
#include "screens/chats/chats_panel.h"

#include <algorithm>
#include <string>

#include "screens/panel_frame.h"

namespace zanli {

namespace {

constexpr std::int32_t FIRST_ROW_Y = 70;
// Rows are 48 high with an 8-pixel gap, so row k starts at 70 + 56k.
constexpr std::int32_t ROW_PITCH = 56;
constexpr std::int32_t ROW_HEIGHT = 48;
constexpr std::int32_t FOOTER_SPACE = 48;  // under the last row
constexpr Color ROW_FILL = 0xFF18191B;
constexpr Color ROW_TEXT = 0xFFD1D5DB;
constexpr Color DETAIL_TEXT = 0xFF9CA3AF;
constexpr Color WARNING_AMBER = 0xFFF59E0B;
constexpr Color DELETE_RED = 0xFFEF4444;

constexpr std::string_view FOOTER = "[D-Pad] Select   [A] Open   [X] Delete   [B] Back";
constexpr std::string_view CONFIRM_FOOTER = "Delete this chat?   [X] Delete   [B] Keep";

std::string details(const ChatSummary& chat, bool current) {
  // With one entry this gives "1 entry", and with any other count "N entries".
  std::string text = chat.date + "   " + std::to_string(chat.entries) +
                     (chat.entries == 1 ? " entry" : " entries");
  if (current) text += "   (open now)";
  return text;
}

}  // namespace

Rect chats_panel_box(std::int32_t screen_w, std::int32_t screen_h) {
  // On a 1280x720 screen this is 760x560 at (260, 80). Smaller screens keep 30 pixels of margin on
  // each side.
  return centered_box(screen_w, screen_h, std::min(screen_w - 60, 760),
                      std::min(screen_h - 60, 560));
}

std::size_t chats_rows_shown(std::int32_t panel_h) {
  // The last row needs only its 48 pixels, not a full 56-pixel pitch, hence the added 8. For a
  // height of 560: (560 - 70 - 48 + 8) / 56 = 8 rows. At least one row is always reported.
  return static_cast<std::size_t>(std::max<std::int32_t>(
      1, (panel_h - FIRST_ROW_Y - FOOTER_SPACE + (ROW_PITCH - ROW_HEIGHT)) / ROW_PITCH));
}

std::size_t first_chat_row(std::size_t selected, std::size_t rows_shown) {
  // The window scrolls only once the selection passes its bottom. For selected 8 with 5 shown,
  // rows 4 to 8 are drawn, with the selection last.
  return selected < rows_shown ? 0 : selected - rows_shown + 1;
}

void draw_chats_panel(const Painter& screen, const Theme& theme, const ChatsPanelView& view) {
  const PanelPalette& palette = theme.panel;
  const Rect box = chats_panel_box(screen.surface_w(), screen.surface_h());
  const Painter panel = draw_panel_frame(screen, box, panel_style(palette, 16), palette);
  draw_panel_title(panel, box.w, "SAVED CHATS", 34, 26, palette);
  const ChatsScreenView& chats = *view.chats;

  // Top right: where the selection is in the list, or that nothing new is kept.
  std::string corner;
  // The saving warning takes priority over the position. With saving on and selected 2 of 10
  // chats, the corner reads "3 of 10", right-aligned 28 pixels from the panel's edge.
  if (!view.saving) {
    corner = "Saving is off";
  } else if (!chats.chats.empty()) {
    corner = std::to_string(chats.selected + 1) + " of " + std::to_string(chats.chats.size());
  }
  if (!corner.empty()) {
    panel.text(corner, box.w - 28 - panel.measure(corner, 15.0f), 20,
               view.saving ? DETAIL_TEXT : WARNING_AMBER, 15.0f);
  }

  if (chats.chats.empty()) {
    // `listed` separates a folder already read and found empty from one not yet read.
    const std::string_view empty = chats.listed ? "No saved chats yet." : "Loading chats...";
    panel.text_centered(empty, box.h / 2 - 10, ROW_TEXT, 20.0f);
  }
  const std::size_t shown = chats_rows_shown(box.h);
  const std::size_t first = first_chat_row(chats.selected, shown);
  // Runs no times on an empty list, which leaves only the centred message.
  for (std::size_t i = first; i < chats.chats.size() && i < first + shown; ++i) {
    const ChatSummary& chat = chats.chats[i];
    const Rect row{20, FIRST_ROW_Y + ROW_PITCH * static_cast<std::int32_t>(i - first), box.w - 40,
                   ROW_HEIGHT};
    const bool selected = i == chats.selected;
    const bool deleting = selected && chats.confirming_delete;
    panel.fill_rounded(row, 10, selected ? SELECTED_NAVY : ROW_FILL);
    panel.outline(row, 10, deleting ? 2 : 1,
                  deleting ? DELETE_RED : (selected ? ACCENT_SKY : palette.separator));
    panel.text(chat.title, 36, row.y + 5, selected ? 0xFFFFFFFF : ROW_TEXT, 18.0f);
    // A disengaged `opening` or `current` never equals a name, so neither marker shows when
    // nothing is open.
    const bool opening = chats.opening == chat.name;
    panel.text(opening ? std::string("Opening...") : details(chat, view.current == chat.name), 36,
               row.y + 28, opening ? ACCENT_SKY : DETAIL_TEXT, 13.0f);
  }

  if (chats.confirming_delete) {
    panel.text_centered(CONFIRM_FOOTER, box.h - 24, WARNING_AMBER, 16.0f);
  } else {
    panel.text_centered(FOOTER, box.h - 24, palette.footer, 16.0f);
  }
}

}  // namespace zanli
