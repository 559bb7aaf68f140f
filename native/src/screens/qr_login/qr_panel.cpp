// The phone pairing panel. Sections: texts, geometry, drawing.
#include "screens/qr_login/qr_panel.h"

#include <algorithm>
#include <optional>

#include "graphics/theme.h"
#include "screens/panel_frame.h"

namespace zanli {

// ---- Texts ----

std::string pairing_url(std::string_view local_ip) {
  // The full URL is built from the short address, so the QR code and the address pill show the
  // same host, port and path.
  return "http://" + pairing_short_address(local_ip);
}

std::string pairing_short_address(std::string_view local_ip) {
  return std::string(local_ip) + ":" + std::to_string(PAIRING_PORT) + "/login";
}

std::string qr_status_text(bool linked, const AiSettings& settings) {
  // Linked wins over every other state, even when no key is set.
  if (linked) return "[LINKED] Connected! Model: " + settings.model;
  if (settings.api_key.empty()) return "[!] No Key. Scan QR code to link account.";
  std::string provider = settings.provider;
  // Upper-cases only ASCII letters in place; other bytes pass unchanged, so a provider of openai
  // shows as OPENAI.
  for (char& c : provider) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return "[ACTIVE] " + provider + " (" + settings.model + ")";
}

// ---- Geometry ----

Rect qr_panel_box(std::int32_t screen_w, std::int32_t screen_h) {
  // The box is at most 820 by 520, kept 30 pixels from each edge on smaller screens.
  return centered_box(screen_w, screen_h, std::min(screen_w - 60, 820),
                      std::min(screen_h - 60, 520));
}

int qr_module_size(int modules, int area) {
  // Adds four modules for the two-module quiet zone on each side and never goes below one pixel: a
  // 25-module code in 230 pixels gets 230 / 29 = 7 pixels per module.
  return std::max(1, area / (modules + 4));
}

// ---- Drawing ----

namespace {

constexpr Color WHITE = 0xFFFFFFFF;
constexpr Color INSTRUCTION = 0xFFD1D5DB;

struct StatusStyle {
  Color fill, outline, text;
  float size;
};

// Colours and text size follow the same precedence as qr_status_text: linked, then no key, then
// active.
StatusStyle status_style(bool linked, const AiSettings& settings) {
  if (linked) return {0xFF064E3B, SUCCESS_GREEN, SUCCESS_GREEN, 17.0f};
  if (settings.api_key.empty()) return {0xFF2D1515, 0xFFF87171, 0xFFFCA5A5, 16.0f};
  return {SELECTED_NAVY, ACCENT_SKY, ACCENT_SKY, 16.0f};
}

// The code on a white square with a two-module quiet zone, its top-left corner at (left, top).
// Modules are whole pixels, all of one size, whatever the layout scale.
void draw_code(const Painter& panel_units, const QrMatrix& code, int left_units, int top_units) {
  const Painter panel = panel_units.in_pixels();
  // Only the corner is converted from layout units; the module size is then taken from QR_AREA
  // scaled to pixels.
  const Rect corner = panel_units.to_pixels({left_units, top_units, 0, 0});
  const int left = corner.x;
  const int top = corner.y;
  const int m = qr_module_size(code.size, panel_units.scale().px(QR_AREA));
  // The side covers the code plus two quiet modules on each side; with 7-pixel modules, a
  // 25-module code is 203 pixels square.
  const int side = (code.size + 4) * m;
  panel.fill_rounded({left, top, side, side}, panel_units.scale().px(10), WHITE);
  // Dark modules side by side in a row go down as one box.
  for (int row = 0; row < code.size; ++row) {
    for (int column = 0; column < code.size;) {
      if (!code.module(column, row)) {
        ++column;
        continue;
      }
      // end scans forward to the first light module or the row's end, so the run from column to
      // end is filled as one rectangle and column then jumps past it.
      int end = column + 1;
      while (end < code.size && code.module(end, row)) ++end;
      // The +2 offsets skip the quiet zone on the left and at the top.
      panel.fill({left + m * (column + 2), top + m * (row + 2), m * (end - column), m}, 0xFF000000);
      column = end;
    }
  }
}

}  // namespace

void draw_qr_panel(const Painter& screen, const Theme& theme, const QrPanelInputs& inputs) {
  const PanelPalette& palette = theme.panel;
  const Rect box = qr_panel_box(screen.surface_w(), screen.surface_h());
  const AiSettings& settings = *inputs.settings;
  const Painter panel = draw_panel_frame(screen, box, panel_style(palette, 20), palette);
  draw_panel_title(panel, box.w, "PHONE SCAN LOGIN (GOOGLE GEMINI & CHATGPT)", 36, 26, palette);

  const std::string url = pairing_url(inputs.local_ip);
  // With no shared cache, the code is encoded into this call's own cache, which is discarded on
  // return.
  QrCodeCache local;
  // If encoding yields no matrix, the QR square is skipped and the rest of the panel still draws.
  if (const std::optional<QrMatrix>& code =
          encode_qr_cached(url, inputs.cache ? *inputs.cache : local)) {
    draw_code(panel, *code, 32, 74);
  }

  const Rect address_pill{32, 318, QR_AREA, 38};
  panel.fill_rounded(address_pill, 8, 0xFF1E1F20);
  panel.outline(address_pill, 8, 1, ACCENT_SKY);
  const std::string address = pairing_short_address(inputs.local_ip);
  // Centres the address text inside the QR_AREA-wide pill under the code.
  panel.text(address, 32 + (QR_AREA - panel.measure(address, 14.0f)) / 2, 329, ACCENT_SKY, 14.0f);

  constexpr int column = 302;
  panel.text("Scan with your Smartphone camera:", column, 78, WHITE, 19.0f);
  panel.text("1. Open your phone camera & scan QR code.", column, 120, INSTRUCTION, 17.0f);
  panel.text("2. Select Google Gemini or OpenAI ChatGPT.", column, 154, INSTRUCTION, 17.0f);
  panel.text("3. 1-tap paste your API Key from phone.", column, 188, INSTRUCTION, 17.0f);
  panel.text("4. Console pairs instantly - no handheld typing!", column, 222, INSTRUCTION, 17.0f);

  const StatusStyle style = status_style(inputs.linked, settings);
  const Rect status_box{column, 280, box.w - 326, 52};
  panel.fill_rounded(status_box, 10, style.fill);
  panel.outline(status_box, 10, 1, style.outline);
  panel.text(qr_status_text(inputs.linked, settings), 320, 297, style.text, style.size);

  panel.text_centered("Press [B] or [A] to return to chat", box.h - 24, palette.footer, 16.0f);
}

}  // namespace zanli
