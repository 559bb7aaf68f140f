// The chat view. Sections: texts, header, transcript, empty state, speaking indicator, frame.
#include "conversation/chat_view.h"

#include <algorithm>
#include <cmath>

#include "conversation/prompt_tables.h"
#include "graphics/painter.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "graphics/voice_dock.h"
#include "names/provider_name.h"

namespace zanli {

namespace {

constexpr float BUBBLE_TEXT_SIZE = 20.0f;
constexpr int BUBBLE_RADIUS = 18;
constexpr int HEADER_HEIGHT = 55;  // the bar and the separator line under it
constexpr Color BADGE_FILL = 0xEE064E3B;
constexpr Color BADGE_OUTLINE = SUCCESS_GREEN;
constexpr Color BADGE_TEXT = 0xFF6EE7B7;

// Wrapping and measuring in layout units, for text drawn at the bubble size scaled.
TextMetrics metrics_of(const Painter& p) {
  return {[p](std::string_view text, int max_width) {
            return p.wrap(text, max_width, BUBBLE_TEXT_SIZE);
          },
          [p](std::string_view text) { return p.measure(text, BUBBLE_TEXT_SIZE); },
          [p](std::string_view text, TextFace face, float size) {
            return p.in_pixels().measure(text, p.scale().text(size), face);
          },
          [s = p.scale()](int units) { return s.px(units); },
          [s = p.scale()](int pixels) { return s.units(pixels); }};
}

// ---- Header ----

void draw_update_badge(const Painter& p, std::string_view version, int pill_y, int text_y) {
  const int w = p.surface_w();
  const std::string text = update_badge_text(version);
  const int text_w = p.measure(text, 14.0f);
  const int x = (w - text_w - 32) / 2;
  p.fill_rounded({x, pill_y, text_w + 32, 32}, 16, BADGE_FILL);
  p.outline({x, pill_y, text_w + 32, 32}, 16, 1, BADGE_OUTLINE);
  p.text(text, x + 16, text_y, BADGE_TEXT, 14.0f);
}

void draw_transcript_header(const Painter& p, const Theme& theme, const ChatView& view) {
  const int w = p.surface_w();
  p.fill({0, 0, w, HEADER_HEIGHT - 1}, theme.header);
  p.fill({0, HEADER_HEIGHT - 1, w, 1}, theme.separator);
  p.sparkle(32, 27, 14);
  p.text(assistant_name(view.provider), 56, 16, theme.primary_text, 22.0f);
  if (view.update_version) draw_update_badge(p, *view.update_version, 11, 19);
  const std::string pill = model_pill_text(view.model);
  const int text_w = p.measure(pill, 16.0f);
  p.fill_rounded({w - text_w - 32, 13, text_w + 16, 28}, 14, theme.pill_fill);
  p.outline({w - text_w - 32, 13, text_w + 16, 28}, 14, 1, theme.pill_outline);
  p.text(pill, w - text_w - 24, 18, theme.accent, 16.0f);
}

// ---- Transcript ----

Color bubble_fill(const Theme& theme, const BubbleBox& box) {
  return box.user ? theme.user_fill : theme.assistant_fill;
}

// The background and the bubbles' cores, stored row by row down to a row as it is needed.
struct RowPainter {
  Framebuffer* fb;
  Color background;
  const std::vector<PaintBox>* cores;
  std::int64_t painted;  // rows above it are down

  void to(std::int64_t row) {
    if (row <= painted) return;
    paint_rows(*fb, painted, row, background, *cores);
    painted = row;
  }
};

// A formatted answer's line, its text's left edge at x and its top at y: tints, quote bars and
// rules first, then the runs. A line's slot starts a few units above its text's top.
constexpr int LINE_SLOT_LEAD = 3;

void draw_answer_line(const Painter& p, const Theme& theme, const BubbleBox& box,
                      const StyledLine& line, int x, int y, Color text_color) {
  const int slot_y = y - LINE_SLOT_LEAD;
  if (line.tint_w > 0) p.fill({x + line.tint_x, slot_y, line.tint_w, line.height}, theme.code_fill);
  for (int q = 0; q < line.quote_depth; ++q) {
    p.fill({x + QUOTE_INDENT * q + 2, slot_y, 3, line.height}, theme.quote_bar);
  }
  if (line.rule) {
    const int right = box.x + box.w - 20;
    // Two units: never thinner than a pixel on a scaled-down screen.
    p.fill({x + line.rule_x, slot_y + line.height / 2 - 1, std::max(0, right - x - line.rule_x), 2},
           theme.quote_bar);
  }
  for (const StyledRun& run : line.runs) {
    if (run.tone == RunTone::Code) {
      p.fill_rounded({x + run.x - 2, y - 1, run.width + 4, line.height - 4}, 4, theme.code_fill);
    }
  }
  for (const StyledRun& run : line.runs) {
    p.text(run.text, x + run.x, y, run.tone == RunTone::Link ? theme.accent : text_color, line.size,
           run.face);
  }
}

// No glyph at the bubble text size reaches further below its line's top than this (checked for
// every glyph of the font), nor does the name's smaller one below its own top.
constexpr int BUBBLE_TEXT_REACH = 36;

// The bubble is finished in bands of rows, each one as soon as it is down, while it is still in
// the cache: a band's rows are painted, then get the bubble's corners and outline, then the
// text that ends in them. Every pixel sees the same steps in the same order as when the whole
// bubble is painted first: text reaches up only into finished rows and never below its band.
// The box is laid out in units; rows, corners and text are placed here in pixels.
void draw_bubble(Graphics& graphics, const Theme& theme, const BubbleBox& box,
                 std::string_view name, RowPainter& rows) {
  Framebuffer& fb = graphics.surface();
  const LayoutScale& s = graphics.layout_scale();
  const int screen_h = s.units(fb.height);
  const Rect px = s.rect(box);
  const int radius = s.px(BUBBLE_RADIUS);
  const float text_size = s.text(BUBBLE_TEXT_SIZE);
  const std::int64_t reach =
      static_cast<std::int64_t>(std::ceil(BUBBLE_TEXT_REACH * text_size / BUBBLE_TEXT_SIZE));
  const std::int64_t bottom = std::int64_t{px.y} + px.h;
  const Color outline = box.user ? theme.user_outline : theme.separator;
  std::int64_t finished = 0;  // rows above it have their corners and outline
  const auto finish_to = [&](std::int64_t end) {
    end = std::min(end, bottom);
    rows.to(end);
    if (end <= finished) return;
    const std::int64_t top = finished;
    finished = end;
    const std::int64_t last = std::min<std::int64_t>(end, screen_h);
    if (last <= top) return;
    const Canvas band{fb,
                      {0, static_cast<std::int32_t>(top), static_cast<std::int32_t>(fb.width),
                       static_cast<std::int32_t>(last - top)}};
    fill_rounded_rect_corners(band, px.x, px.y, px.w, px.h, radius, bubble_fill(theme, box));
    draw_rounded_rect(band, px.x, px.y, px.w, px.h, radius, 1, outline);
  };
  int line_x = 52;
  int line_y = box.y + 30;
  Color text_color = theme.primary_text;
  if (box.user) {
    line_x = box.x + 20;
    line_y = box.y + 13;
    text_color = theme.user_text;
  } else {
    finish_to(s.px(std::int64_t{box.y} + 11) + reach);
    graphics.draw_text(name, s.px(68), s.px(std::int64_t{box.y} + 11), theme.accent, s.text(14.0f));
  }
  if (box.styled != nullptr) {
    const Painter p(graphics);
    for (const StyledLine& line : *box.styled) {
      if (line_visible(line_y, screen_h)) {
        const std::int64_t line_reach = static_cast<std::int64_t>(
            std::ceil(BUBBLE_TEXT_REACH * s.text(line.size) / BUBBLE_TEXT_SIZE));
        finish_to(std::max<std::int64_t>(s.px(line_y) + line_reach,
                                         s.px(std::int64_t{line_y} + line.height)));
        draw_answer_line(p, theme, box, line, line_x, line_y, text_color);
      }
      line_y += line.height;
    }
    finish_to(bottom);
    return;
  }
  for (const std::string& line : *box.lines) {
    if (line_visible(line_y, screen_h)) {
      finish_to(s.px(line_y) + reach);
      graphics.draw_text(line, s.px(line_x), s.px(line_y), text_color, text_size);
    }
    line_y += LINE_PITCH;
  }
  finish_to(bottom);
}

void draw_transcript(Graphics& graphics, const Theme& theme, const ChatView& view,
                     TranscriptWrapCache& cache) {
  Framebuffer& fb = graphics.surface();
  const Painter p(graphics);
  const LayoutScale& s = p.scale();
  const std::vector<std::string> thinking_lines = {thinking_text(view.provider)};
  const std::vector<BubbleBox> boxes =
      visible_bubbles(*view.messages, view.thinking, thinking_lines, p.surface_w(), p.surface_h(),
                      view.scroll_offset, cache, metrics_of(p));
  // The background and the bubbles' cores go down row by row, each row written once from left
  // to right, and each bubble is finished as its rows go down (see draw_bubble): everything of a
  // bubble lies within its own rows (its text too, for every glyph of the font), and a gap lies
  // between bubbles. The header's bar covers its rows whole, so they are left to it.
  std::vector<PaintBox> cores;
  for (const BubbleBox& box : boxes) {
    const Rect px = s.rect(box);
    const RoundedRectCore core = rounded_rect_core(px.x, px.y, px.w, px.h, s.px(BUBBLE_RADIUS));
    cores.push_back({core.rows, bubble_fill(theme, box)});
    cores.push_back({core.columns, bubble_fill(theme, box)});
  }
  const std::string_view name = assistant_name(view.provider);
  RowPainter rows{&fb, theme.background, &cores, s.px(HEADER_HEIGHT)};
  for (const BubbleBox& box : boxes) draw_bubble(graphics, theme, box, name, rows);
  rows.to(fb.height);
  draw_transcript_header(p, theme, view);
}

// ---- Empty state ----

void draw_starter_icon(const Painter& p, StarterIcon icon, int x, int card_y, Color c) {
  switch (icon) {
    case StarterIcon::Pin:  // a round head on a stem
      p.fill_rounded({x + 18, card_y + 12, 12, 12}, 6, c);
      p.fill({x + 23, card_y + 23, 2, 12}, c);
      break;
    case StarterIcon::Book:  // an outlined 12 x 11 box
      p.outline({x + 18, card_y + 18, 12, 11}, 0, 1, c);
      p.fill({x + 23, card_y + 18, 2, 11}, c);
      break;
    case StarterIcon::Turn:  // horizontal bars
      p.fill({x + 18, card_y + 16, 12, 2}, c);
      p.fill({x + 18, card_y + 22, 8, 2}, c);
      p.fill({x + 18, card_y + 28, 12, 2}, c);
      break;
  }
}

void draw_empty_state(Graphics& graphics, const Theme& theme, const ChatView& view,
                      GlowLayer& glow) {
  const Painter p(graphics);
  const int w = p.surface_w();
  p.fill({0, 0, w, p.surface_h()}, theme.background);

  p.sparkle(36, 30, 14);
  p.text(assistant_name(view.provider), 60, 19, theme.primary_text, 22.0f);
  const std::string pill = model_pill_text(view.model);
  const int pill_w = p.measure(pill, 16.0f);
  p.fill_rounded({w - pill_w - 34, 14, pill_w + 20, 32}, 16, theme.pill_fill);
  p.outline({w - pill_w - 34, 14, pill_w + 20, 32}, 16, 1, theme.pill_outline);
  p.text(pill, w - pill_w - 24, 20, theme.accent, 16.0f);
  if (view.update_version) draw_update_badge(p, *view.update_version, 13, 21);

  const CentreLook look{theme.is_dark, theme.primary_text, theme.secondary_text};
  glow.draw(graphics, theme.background, look, [&theme, w](Graphics& centre_graphics) {
    const Painter centre(centre_graphics);
    if (theme.is_dark) centre.glow(w / 2, 230, 420, 200);
    centre.sparkle(w / 2, 128, 28);
    centre.text_centered("Where should we start?", 182, theme.primary_text, 34.0f);
    centre.text_centered("Tap Voice [Y] to talk, or select a starter prompt below", 226,
                         theme.secondary_text, 18.0f);
  });

  const int card_w = std::min(w - 240, 680);
  const int card_x = (w - card_w) / 2;
  for (std::size_t i = 0; i < STARTER_CARDS.size(); ++i) {
    const int card_y = 270 + 58 * static_cast<int>(i);
    const bool focused = view.starter_focus == i;
    p.fill_rounded({card_x, card_y, card_w, 48}, 12,
                   focused ? theme.selected_card_fill : theme.header);
    if (focused) {
      p.outline({card_x, card_y, card_w, 48}, 12, 2, theme.focus);
    } else {
      p.outline({card_x, card_y, card_w, 48}, 12, 1, theme.separator);
    }
    draw_starter_icon(p, STARTER_CARDS[i].icon, card_x, card_y,
                      focused ? theme.focus : theme.secondary_text);
    p.text(STARTER_CARDS[i].title, card_x + 48, card_y + 14,
           focused ? theme.focus_text : theme.card_text, 19.0f);
  }
}

}  // namespace

// ---- Texts ----

std::string_view assistant_name(std::string_view provider) {
  return provider_name(provider) == ProviderName::OpenAi ? "ChatGPT" : "Gemini";
}

std::string thinking_text(std::string_view provider) {
  return std::string(assistant_name(provider)) + " is thinking... (Querying model)";
}

std::string update_badge_text(std::string_view version) {
  return "\xF0\x9F\x94\x94 Update v" + std::string(version) + " Available!  [START] View & Install";
}

std::string model_pill_text(std::string_view model) {
  return "\xE2\x97\x8F " + std::string(model);
}

// ---- Speaking indicator ----

int speaking_bar_height(double seconds, int k) {
  const double t = seconds * 6.0;
  const double level = (std::sin(t + 0.7 * k) * 0.5 + 0.5) * 0.7 + 0.3;
  return static_cast<int>(std::floor(level * 34.0)) + 8;
}

SpeakingIndicatorLayout speaking_indicator_layout(const Graphics& graphics, int screen_w,
                                                  int screen_h) {
  SpeakingIndicatorLayout layout;
  const LayoutScale& s = graphics.layout_scale();
  const int text_w = s.units(graphics.measure_text(SPEAKING_TEXT, s.text(16.0f)));
  layout.pill_w = SPEAKING_BARS_X + SPEAKING_BARS_SPAN + SPEAKING_TEXT_GAP + text_w + SPEAKING_PAD;
  layout.pill_x = (screen_w - layout.pill_w) / 2;
  layout.pill_y = screen_h - 150;
  layout.bars_x = layout.pill_x + SPEAKING_BARS_X;
  layout.text_x = layout.bars_x + SPEAKING_BARS_SPAN + SPEAKING_TEXT_GAP;
  return layout;
}

void draw_speaking_indicator(Graphics& graphics, double seconds) {
  const Painter p(graphics);
  const int h = p.surface_h();
  // The bars come first and the text after them, both inside the pill, which is as wide as they
  // need (bars drawn from a fixed place ran over the start of the text and out of the pill).
  const SpeakingIndicatorLayout at = speaking_indicator_layout(graphics, p.surface_w(), h);
  p.fill_rounded({at.pill_x, at.pill_y, at.pill_w, SPEAKING_PILL_HEIGHT}, SPEAKING_PILL_HEIGHT / 2,
                 0xF0031E38);
  p.outline({at.pill_x, at.pill_y, at.pill_w, SPEAKING_PILL_HEIGHT}, SPEAKING_PILL_HEIGHT / 2, 2,
            ACCENT_SKY);
  for (int k = 0; k <= 8; ++k) {
    const int bar = speaking_bar_height(seconds, k);
    p.fill_rounded({at.bars_x + 14 * k, h - 127 - bar / 2, 6, bar}, 3, ACCENT_SKY);
  }
  p.text(SPEAKING_TEXT, at.text_x, h - 136, 0xFFFFFFFF, 16.0f);
}

// ---- Frame ----

void draw_chat_view(Graphics& graphics, const Theme& theme, const ChatView& view,
                    ChatViewCache& cache) {
  DockHighlight highlight = view.dock_focus;
  if (view.messages->empty()) {
    draw_empty_state(graphics, theme, view, cache.glow);
    highlight = view.starter_focus >= 3 && view.starter_focus <= 5 ? view.starter_focus - 3
                                                                   : NO_DOCK_HIGHLIGHT;
  } else {
    draw_transcript(graphics, theme, view, cache.transcript);
  }
  draw_voice_dock(graphics, highlight, theme, view.voice_on, view.update_version);
}

}  // namespace zanli
