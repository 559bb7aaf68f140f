#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "graphics/painter.h"
#include "graphics/theme.h"
#include "pixels/rect.h"
#include "state/saved_chats_state.h"

namespace zanli {

// The saved conversations, newest first: a window of rows around the selected one, each with
// its title, date and number of entries; the footer turns into the question while a delete
// waits for its confirmation.
struct ChatsPanelView {
  const ChatsScreenView* chats = nullptr;
  std::optional<std::string> current;  // the file of the transcript on the chat screen
  bool saving = true;                  // save_chats
};

Rect chats_panel_box(std::int32_t screen_w, std::int32_t screen_h);
// How many rows fit in a panel of this height.
std::size_t chats_rows_shown(std::int32_t panel_h);
// The first row shown so that the selected one is in the window.
std::size_t first_chat_row(std::size_t selected, std::size_t rows_shown);

void draw_chats_panel(const Painter& screen, const Theme& theme, const ChatsPanelView& view);

}  // namespace zanli
