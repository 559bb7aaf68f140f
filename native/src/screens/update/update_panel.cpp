// The Update screen. Sections: panel and common parts; one function per state; entry point.
#include "screens/update/update_panel.h"

#include <algorithm>
#include <cstdio>

#include "config/overrides.h"
#include "core/version.h"
#include "graphics/theme.h"
#include "screens/panel_frame.h"
#include "screens/update/changelog_layout.h"

namespace zanli {
namespace {

constexpr Color PANEL_OUTLINE = ACCENT_SKY;
constexpr Color WHITE = 0xFFFFFFFF;
constexpr Color MUTED = 0xFF94A3B8;
constexpr Color SLATE_BOX = 0xFF1E293B;
constexpr Color GREEN_BOX = 0xFF064E3B;
constexpr Color GREEN_BUTTON = 0xFF16A34A;

constexpr const char* TITLE = "SYSTEM & OVER-THE-AIR (OTA) UPDATE";
constexpr const char* FOOTER = "[A] Action   [B] Back to Chat   [START] Toggle OTA   [MENU] Exit";

// ---- Panel and common parts ----

// The panel's painter and width; every box and button of a state spans the same inner width.
struct Panel {
  Painter painter;
  std::int32_t w = 0;

  // The panel keeps 36 units of margin on both sides, so state boxes start at x 36 and span w -
  // 72.
  std::int32_t inner_w() const { return w - 72; }

  void text(std::string_view s, std::int32_t x, std::int32_t y, Color color, float size) const {
    painter.text(s, x, y, color, size);
  }
  // The radius and fill vary by state; outline() draws over the same rectangle to border it.
  void state_box(std::int32_t y, std::int32_t h, std::int32_t radius, Color fill) const {
    painter.fill_rounded({36, y, inner_w(), h}, radius, fill);
  }
  void outline(std::int32_t y, std::int32_t h, std::int32_t radius, std::int32_t thickness,
               Color color) const {
    painter.outline({36, y, inner_w(), h}, radius, thickness, color);
  }
  // A full-width button with its label centred horizontally.
  void button(std::int32_t y, std::int32_t h, Color fill, std::string_view label,
              std::int32_t label_y, Color label_color, float size) const {
    state_box(y, h, 16, fill);
    // Centres by halving the spare inner width; a label wider than inner_w gets a negative offset
    // and starts left of the box.
    text(label, 36 + (inner_w() - painter.measure(label, size)) / 2, label_y, label_color, size);
  }
};

void draw_header_and_footer(const Panel& p, std::int32_t panel_h, const PanelPalette& palette) {
  draw_panel_title(p.painter, p.w, TITLE, 36, 26, palette);
  p.text(
      "Installed Version: v" + std::string(APP_VERSION) + " \xE2\x80\xA2 Target: TrimUI Handheld",
      36, 74, MUTED, 18.0f);
  // The footer is centred on the full panel width, 24 units above the panel's bottom.
  p.text(FOOTER, (p.w - p.painter.measure(FOOTER, 15.0f)) / 2, panel_h - 24, MUTED, 15.0f);
}

// ---- States ----

void draw_idle(const Panel& p) {
  p.state_box(120, 140, 14, SLATE_BOX);
  p.text("Press [A] to check for software updates over Wi-Fi.", 60, 155, 0xFFF1F5F9, 18.0f);
  // The manifest URL is shown in full here, while the checking state shows only its host.
  p.text("Update server: " + update_manifest_url(), 60, 195, 0xFF64748B, 15.0f);
  p.button(300, 54, 0xFF0284C7, "\xF0\x9F\x94\x84  (A) CHECK FOR UPDATES NOW", 316, WHITE, 20.0f);
}

void draw_checking(const Panel& p) {
  p.state_box(140, 160, 14, SLATE_BOX);
  p.text("\xF0\x9F\x93\xA1  Connecting to update server...", 60, 185, ACCENT_SKY, 20.0f);
  p.text("Querying manifest from " + url_host(update_manifest_url()) + "...", 60, 225, MUTED,
         16.0f);
}

void draw_available(const Panel& p, const OtaManifest& manifest) {
  p.state_box(104, 46, 12, RAISED_NAVY);
  p.outline(104, 46, 12, 1, 0xFF60A5FA);
  p.state_box(158, 186, 12, SLATE_BOX);
  p.outline(158, 186, 12, 1, 0xFF334155);
  p.text(available_heading(manifest), 54, 118, WHITE, 19.0f);
  p.text("What's New in this update:", 54, 170, ACCENT_SKY, 16.0f);

  const Painter& painter = p.painter;
  const auto lines = layout_changelog(
      manifest.changelog, p.w - 108,
      [&painter](std::string_view s) { return painter.measure(s, CHANGELOG_TEXT_SIZE); });
  // The notes are laid out in full, but at most CHANGELOG_MAX_LINES lines are drawn 21 units apart
  // from y 194, so the seventh sits at 320, above the button at 352.
  const std::size_t shown = std::min(lines.size(), CHANGELOG_MAX_LINES);
  for (std::size_t i = 0; i < shown; ++i) {
    p.text(lines[i], 54, 194 + 21 * static_cast<std::int32_t>(i), changelog_line_color(lines[i]),
           CHANGELOG_TEXT_SIZE);
  }

  p.state_box(352, 52, 16, GREEN_BUTTON);
  p.outline(352, 52, 16, 2, 0xFF4ADE80);
  const std::string label = "\xF0\x9F\x93\xA5  (A) DOWNLOAD & INSTALL UPDATE NOW";
  // This button is drawn without button() because it also carries a 2-unit outline; its label is
  // centred in the same way.
  p.text(label, 36 + (p.inner_w() - painter.measure(label, 20.0f)) / 2, 368, WHITE, 20.0f);
}

void draw_up_to_date(const Panel& p, const std::string& version) {
  p.state_box(120, 140, 14, GREEN_BOX);
  p.text("\xE2\x9C\x85  ZANLI-AI is Up to Date (v" + version + ")", 60, 155, SUCCESS_GREEN, 20.0f);
  p.text("Your handheld has the latest features and model enhancements.", 60, 195, 0xFFA7F3D0,
         16.0f);
  p.button(300, 54, SLATE_BOX, "\xF0\x9F\x94\x84  (A) Check Again", 317, MUTED, 18.0f);
}

void draw_installing(const Panel& p) {
  p.state_box(140, 160, 14, SLATE_BOX);
  p.text("\xF0\x9F\x93\xA5  Downloading & Installing Update...", 60, 175, ACCENT_SKY, 20.0f);
  p.text("Writing payload to MicroSD card. Please do not turn off your console!", 60, 215,
         0xFFFCD34D, 16.0f);
  // No progress is measured: a fixed three-quarter bar says "busy", not "75 %".
  const std::int32_t track_w = p.w - 120;
  p.painter.fill_rounded({60, 250, track_w, 10}, 5, 0xFF334155);
  // The fill is three quarters of the track: with w 840, the track is 720 and the fill 540.
  p.painter.fill_rounded({60, 250, 3 * track_w / 4, 10}, 5, ACCENT_SKY);
}

void draw_installed(const Panel& p) {
  p.state_box(130, 140, 14, GREEN_BOX);
  p.text("\xF0\x9F\x8E\x89  Update Installed Successfully!", 60, 165, 0xFF4ADE80, 22.0f);
  p.text("Press [A] to restart ZANLI-AI and enjoy the new features!", 60, 205, 0xFFD1FAE5, 17.0f);
  p.button(300, 54, GREEN_BUTTON, "\xE2\x9A\xA1  (A) RESTART ZANLI-AI NOW", 316, WHITE, 20.0f);
}

void draw_failed(const Panel& p, const std::string& message) {
  p.state_box(130, 140, 14, 0xFF450A0A);
  p.text("\xE2\x9A\xA0\xEF\xB8\x8F  Update Failed", 60, 160, 0xFFF87171, 20.0f);
  // One line, unwrapped: a long message runs past the box.
  p.text(message, 60, 195, 0xFFFCA5A5, 15.0f);
  p.button(300, 54, 0xFF7F1D1D, "\xF0\x9F\x94\x84  (A) RETRY", 317, WHITE, 18.0f);
}

}  // namespace

// ---- Entry points ----

Rect update_panel_box(std::int32_t screen_w, std::int32_t screen_h) {
  return centered_box(screen_w, screen_h, std::min(screen_w - 60, 840),
                      std::min(screen_h - 60, 520));
}

std::string url_host(std::string_view url) {
  const auto scheme_end = url.find("://");
  // Drops the scheme if present, then cuts off the path, query or fragment at the first /, ? or #.
  if (scheme_end != std::string_view::npos) url.remove_prefix(scheme_end + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  const auto at = url.rfind('@');
  // rfind takes the last @, so user info that itself contains @ is removed entirely.
  if (at != std::string_view::npos) url.remove_prefix(at + 1);
  if (url.starts_with('[')) return std::string(url.substr(0, url.find(']') + 1));
  return std::string(url.substr(0, url.find(':')));
}

std::string available_heading(const OtaManifest& manifest) {
  char size[32];
  // size_mb is printed with one decimal, so 12.345 shows as 12.3; the 32-byte buffer bounds the
  // text.
  std::snprintf(size, sizeof size, "%.1f", static_cast<double>(manifest.size_mb));
  return "\xF0\x9F\x9A\x80  NEW UPDATE AVAILABLE: v" + manifest.version + "  (" + size + " MB)";
}

void draw_update_panel(const Painter& screen, const Theme& theme, const UpdateState& state) {
  const PanelPalette& palette = theme.panel;
  const Rect box = update_panel_box(screen.surface_w(), screen.surface_h());
  // The style is built here from the palette's backdrop, a radius of 20 and PANEL_OUTLINE for the
  // border, instead of through panel_style.
  const PanelStyle style{palette.backdrop, 20, PANEL_OUTLINE};
  const Panel p{draw_panel_frame(screen, box, style, palette), box.w};
  // The header and footer are drawn in every state before that state's own body.
  draw_header_and_footer(p, box.h, palette);
  using Kind = UpdateState::Kind;
  // One state body is drawn per call, chosen by state.kind; UpToDate and Failed read state.text,
  // and Available reads state.manifest.
  switch (state.kind) {
    case Kind::Idle:
      draw_idle(p);
      break;
    case Kind::Checking:
      draw_checking(p);
      break;
    case Kind::Available:
      draw_available(p, state.manifest);
      break;
    case Kind::UpToDate:
      draw_up_to_date(p, state.text);
      break;
    case Kind::Installing:
      draw_installing(p);
      break;
    case Kind::Installed:
      draw_installed(p);
      break;
    case Kind::Failed:
      draw_failed(p, state.text);
      break;
  }
}

}  // namespace zanli
