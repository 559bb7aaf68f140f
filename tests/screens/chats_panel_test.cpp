// The Chats screen's panel in pixels: its box at both console sizes, the selected row's outline,
// the window of rows following the selection, the red outline of a delete waiting for its
// confirmation, and the same dark panel in both themes.
#include <gtest/gtest.h>

#include <string>

#include "graphics/text.h"
#include "screens/chats/chats_panel.h"

namespace zanli {
namespace {

constexpr Color SEPARATOR = 0xFF2D2E30;
constexpr Color DELETE_RED = 0xFFEF4444;

ChatsScreenView ten_chats(std::size_t selected) {
  ChatsScreenView view;
  view.listed = true;
  view.selected = selected;
  for (int i = 0; i < 10; ++i) {
    view.chats.push_back({"2026121" + std::to_string(i) + "-000000.jsonl",
                          "Chat number " + std::to_string(i), "2026-12-1" + std::to_string(i),
                          static_cast<std::size_t>(i)});
  }
  return view;
}

Framebuffer draw(const ChatsScreenView& view, int w, int h, const Theme& theme) {
  Framebuffer fb =
      make_offscreen_framebuffer(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
  auto graphics = create_graphics(fb);
  EXPECT_TRUE(graphics.ok());
  draw_chats_panel(Painter(*graphics), theme, {&view, std::nullopt, true});
  return fb;
}

Color pixel(const Framebuffer& fb, int x, int y) {
  return fb.pixels[static_cast<std::size_t>(y) * fb.width + static_cast<std::size_t>(x)];
}

// The colour of the top edge of the k-th row shown.
Color row_edge(const Framebuffer& fb, const Rect& box, int k) {
  return pixel(fb, box.x + box.w / 2, box.y + 70 + 56 * k);
}

TEST(ChatsPanel, SelectedRowIsOutlinedAtBothConsoleSizes) {
  for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1024, 768}}) {
    const Rect box = chats_panel_box(w, h);
    EXPECT_EQ(box.w, 760) << w;
    EXPECT_EQ(box.x, (w - 760) / 2) << w;
    EXPECT_EQ(box.h, std::min(h - 60, 560)) << w;
    const Framebuffer fb = draw(ten_chats(1), w, h, DARK_THEME);
    EXPECT_EQ(row_edge(fb, box, 0), SEPARATOR) << w;
    EXPECT_EQ(row_edge(fb, box, 1), ACCENT_SKY) << w;
    EXPECT_EQ(row_edge(fb, box, 2), SEPARATOR) << w;
  }
}

TEST(ChatsPanel, RowsScrollWithTheSelectionAndADeleteAsksInRed) {
  const Rect box = chats_panel_box(1280, 720);
  const std::size_t shown = chats_rows_shown(box.h);
  ASSERT_EQ(shown, 8u);
  EXPECT_EQ(first_chat_row(7, shown), 0u);
  EXPECT_EQ(first_chat_row(9, shown), 2u);
  // The last chat selected: it is the bottom row of the window.
  const Framebuffer last = draw(ten_chats(9), 1280, 720, DARK_THEME);
  EXPECT_EQ(row_edge(last, box, 7), ACCENT_SKY);
  EXPECT_EQ(row_edge(last, box, 0), SEPARATOR);

  ChatsScreenView asking = ten_chats(3);
  asking.confirming_delete = true;
  const Framebuffer fb = draw(asking, 1280, 720, DARK_THEME);
  EXPECT_EQ(row_edge(fb, box, 3), DELETE_RED);
  EXPECT_EQ(pixel(fb, box.x + box.w / 2, box.y + 70 + 56 * 3 + 1), DELETE_RED);  // 2 px thick
  EXPECT_EQ(row_edge(fb, box, 2), SEPARATOR);
}

TEST(ChatsPanel, ThePanelLooksTheSameInBothThemes) {
  for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1024, 768}}) {
    EXPECT_EQ(draw(ten_chats(4), w, h, DARK_THEME).pixels,
              draw(ten_chats(4), w, h, LIGHT_THEME).pixels)
        << w;
  }
}

}  // namespace
}  // namespace zanli
