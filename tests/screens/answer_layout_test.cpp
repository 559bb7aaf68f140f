// Formatted answers: markdown read into blocks, laid out as styled lines with the real fonts,
// and drawn into whole frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "conversation/answer_layout.h"
#include "conversation/transcript_layout.h"
#include "framebuffer/framebuffer.h"
#include "graphics/layout_scale.h"
#include "graphics/text.h"
#include "graphics/theme.h"
#include "markdown/answer_blocks.h"
#include "screens/draw_frame.h"
#include "screens/gallery_scenes.h"
#include "state/app_state.h"
#include "text/utf8.h"

namespace zanli {
namespace {

// Real fonts on an offscreen 1024 by 768 frame. The metrics' lambdas capture this, so a copied or
// moved Fonts would still measure with the first object's gfx; members are declared in build
// order, the frame before the graphics drawing into it. The two conversion members stay empty
// here.
struct Fonts {
  Framebuffer fb = make_offscreen_framebuffer(1024, 768);
  Graphics gfx;
  TextMetrics metrics;
  Fonts()
      : gfx(std::move(create_graphics(fb)).value()),
        metrics{[this](std::string_view text, int width) { return gfx.wrap_text(text, width); },
                [this](std::string_view text) { return gfx.measure_text(text, 20.0f); },
                [this](std::string_view text, TextFace face, float size) {
                  return gfx.measure_text(text, size, face);
                },
                {},
                {}} {}

  // Parses and lays out in one step, at the assistant bubble's width unless a narrower one is
  // given.
  std::vector<StyledLine> lay_out(std::string_view markdown, int width = ASSISTANT_WRAP_WIDTH) {
    return layout_answer(parse_answer(markdown), width, metrics);
  }
};

// One run per output line, so a search across two runs must include the line feed between them.
std::string all_text(const std::vector<StyledLine>& lines) {
  std::string text;
  for (const StyledLine& line : lines) {
    for (const StyledRun& run : line.runs) text += run.text + "\n";
  }
  return text;
}

// Returns the first run whose whole text equals the given text, or null.
const StyledRun* run_with(const std::vector<StyledLine>& lines, std::string_view text) {
  for (const StyledLine& line : lines) {
    for (const StyledRun& run : line.runs) {
      if (run.text == text) return &run;
    }
  }
  return nullptr;
}

// Seven blocks: the intro, three list items, the quote and two numbered items; numbered markers
// keep the numbers written, 3 and 4, rather than counting from 1.
TEST(AnswerBlocks, ListsQuotesAndGaps) {
  const auto blocks = parse_answer(
      "Intro\n\n*   **Label:** one\n    *   nested\n*   two\n\n> quoted\n\n3. three\n4. four");
  ASSERT_EQ(blocks.size(), 7u);
  EXPECT_FALSE(blocks[0].gap_before);
  EXPECT_EQ(blocks[1].marker, "\u2022");
  EXPECT_TRUE(blocks[1].gap_before);  // a list after text
  EXPECT_EQ(blocks[1].lines.front().front(), (Span{"Label:", SPAN_STRONG}));
  EXPECT_EQ(blocks[2].marker, "\u25E6");
  EXPECT_EQ(blocks[2].list_depth, 2);
  EXPECT_FALSE(blocks[2].gap_before);  // a nested list follows its item directly
  EXPECT_FALSE(blocks[3].gap_before);  // a tight list's items are not apart
  EXPECT_EQ(blocks[4].quote_depth, 1);
  EXPECT_EQ(blocks[5].marker, "3.");
  EXPECT_EQ(blocks[6].marker, "4.");
}

// Each case must give one block of one line, and spans are compared exactly, so where a span
// splits matters as much as its style. Dollar amounts after a formula stay plain, tags and
// strike-through marks go but their text stays, and an image becomes a bracketed note with its alt
// text.
TEST(AnswerBlocks, InlineConstructs) {
  struct Case {
    std::string markdown;
    std::vector<Span> spans;
  };
  const std::vector<Case> cases = {
      {"a *b* __c__ ***d***",
       {{"a ", SPAN_PLAIN},
        {"b", SPAN_EMPHASIS},
        {" ", SPAN_PLAIN},
        {"c", SPAN_STRONG},
        {" ", SPAN_PLAIN},
        {"d", SPAN_STRONG | SPAN_EMPHASIS}}},
      {"see [docs](https://x.org) or https://y.org",
       {{"see ", SPAN_PLAIN},
        {"docs", SPAN_LINK},
        {" or ", SPAN_PLAIN},
        {"https://y.org", SPAN_LINK | SPAN_URL}}},
      {"![a cat](cat.png)", {{"[image: a cat]", SPAN_PLAIN}}},
      {"x <b>bold</b> y", {{"x bold y", SPAN_PLAIN}}},
      {"run `ls -l` now", {{"run ", SPAN_PLAIN}, {"ls -l", SPAN_CODE}, {" now", SPAN_PLAIN}}},
      {"area $\\pi r^2$ costs $5 and $10",
       {{"area ", SPAN_PLAIN}, {"\\pi r^2", SPAN_MATH}, {" costs $5 and $10", SPAN_PLAIN}}},
      {"~~old~~ new", {{"old new", SPAN_PLAIN}}},
      // Variation selectors take no room in answers.
      {"ok \u2764\uFE0F!", {{"ok \u2764!", SPAN_PLAIN}}},
  };
  for (const Case& c : cases) {
    const auto blocks = parse_answer(c.markdown);
    ASSERT_EQ(blocks.size(), 1u) << c.markdown;
    ASSERT_EQ(blocks[0].lines.size(), 1u) << c.markdown;
    EXPECT_EQ(blocks[0].lines[0], c.spans) << c.markdown;
  }
  // A fenced formula is a block of its own; an HTML block yields nothing.
  const auto math = parse_answer("$$\nE = mc^2\n$$");
  ASSERT_EQ(math.size(), 1u);
  EXPECT_EQ(math[0].kind, BlockKind::Math);
  EXPECT_EQ(math[0].lines, (std::vector<SpanLine>{{{"E = mc^2", SPAN_PLAIN}}}));
  EXPECT_TRUE(parse_answer("<div>\nhidden\n</div>").empty());
}

// A plain answer lays out exactly as the plain wrap does: one plain run per line at the left,
// on scaled screens too (where lines are filled in pixels, not in rounded units).
TEST(AnswerLayout, PlainTextKeepsTheWrappedLines) {
  Fonts f;
  const std::string text =
      "Super Mario World hides the Special Zone: finish all of Star World and take the star "
      "road at the end. Its eight courses are hard, and beating them changes the colours of the "
      "enemies for good.\nA second line\n\nAfter a blank line, \u2022 a typed bullet";
  // Scales below, at and above one. Wrapping works in pixels at the scaled text size and measuring
  // answers in units, so each line is compared with the wrap the plain path uses.
  for (const LayoutScale s : {LayoutScale{1, 1}, LayoutScale{5, 8}, LayoutScale{3, 2}}) {
    const TextMetrics metrics{
        [&](std::string_view t, int w) { return f.gfx.wrap_text(t, s.px(w), s.text(20.0f)); },
        [&](std::string_view t) { return s.units(f.gfx.measure_text(t, s.text(20.0f))); },
        [&](std::string_view t, TextFace face, float size) {
          return f.gfx.measure_text(t, s.text(size), face);
        },
        [s](int units) { return s.px(units); }, [s](int pixels) { return s.units(pixels); }};
    const auto lines = layout_answer(parse_answer(text), ASSISTANT_WRAP_WIDTH, metrics);
    const auto wrapped = metrics.wrap(text, ASSISTANT_WRAP_WIDTH);
    ASSERT_EQ(lines.size(), wrapped.size()) << s.num << "/" << s.den;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // A blank line of the text stays a line, with no runs.
      if (wrapped[i].empty()) {
        EXPECT_TRUE(lines[i].runs.empty());
        continue;
      }
      ASSERT_EQ(lines[i].runs.size(), 1u);
      EXPECT_EQ(lines[i].runs[0].text, wrapped[i]);
      EXPECT_EQ(lines[i].runs[0].x, 0);
      EXPECT_EQ(lines[i].runs[0].face, TextFace::Plain);
      // Line height is 30 units at every scale.
      EXPECT_EQ(lines[i].height, 30);
      EXPECT_EQ(lines[i].right, metrics.measure(wrapped[i])) << s.num << "/" << s.den;
    }
  }
}

// One long item that must wrap; its text, bold label first, starts after the bullet and a space,
// and the wrapped line starts at that same x.
TEST(AnswerLayout, BoldInsideAListItemWithAHangingIndent) {
  Fonts f;
  const std::string item =
      "*   **Warp Whistles:** three hidden whistles let you skip whole worlds, and the first one "
      "is found by crouching on the white block in World 1-3 until you drop behind it.";
  const auto lines = f.lay_out(item);
  ASSERT_GE(lines.size(), 2u);
  const int text_x = f.gfx.measure_text("\u2022 ", 20.0f);
  ASSERT_GE(lines[0].runs.size(), 3u);
  EXPECT_EQ(lines[0].runs[0].text, "\u2022");
  EXPECT_EQ(lines[0].runs[0].x, 0);
  EXPECT_EQ(lines[0].runs[1].text, "Warp Whistles:");
  EXPECT_EQ(lines[0].runs[1].face, TextFace::Strong);
  EXPECT_EQ(lines[0].runs[1].x, text_x);
  EXPECT_EQ(lines[0].runs[2].face, TextFace::Plain);
  EXPECT_EQ(lines[1].runs[0].x, text_x);  // the hanging indent
  for (const StyledLine& line : lines) EXPECT_LE(line.right, ASSISTANT_WRAP_WIDTH);
  // The bold marks are consumed, not drawn.
  EXPECT_EQ(all_text(lines).find('*'), std::string::npos);
}

// Four list lines, the blank line and two numbered lines make seven. Each level's text starts at
// its parent's text plus the width of its own marker and a space.
TEST(AnswerLayout, NestedListsIndentPerLevel) {
  Fonts f;
  const auto lines = f.lay_out("- one\n  - two\n    - three\n- four\n\n1. first\n2. second");
  ASSERT_EQ(lines.size(), 7u);
  const int level1 = f.gfx.measure_text("\u2022 ", 20.0f);
  const int level2 = level1 + f.gfx.measure_text("\u25E6 ", 20.0f);
  EXPECT_EQ(lines[1].runs[0].x, level1);  // the nested marker under its parent's text
  EXPECT_EQ(lines[1].runs[1].x, level2);
  EXPECT_EQ(lines[2].runs[0].x, level2);
  EXPECT_EQ(lines[3].runs[1].x, level1);
  EXPECT_TRUE(lines[4].runs.empty());  // the blank line between the lists
  EXPECT_EQ(lines[5].runs[0].text, "1.");
  EXPECT_EQ(lines[5].runs[1].x, f.gfx.measure_text("1. ", 20.0f));
}

// Doubled so that at a width of 400 the line cannot fit and must break inside words.
TEST(AnswerLayout, CodeBlockWiderThanTheBubbleBreaksByCharacter) {
  Fonts f;
  std::string code = "for (int i = 0; i < 10; ++i) { total += values[i] * weights[i]; }";
  code = code + " " + code;
  const auto lines = f.lay_out("Run:\n\n```cpp\n" + code + "\n\n\tindented\n```", 400);
  ASSERT_GE(lines.size(), 6u);
  std::string joined;
  int widest = 0;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const StyledLine& line = lines[i];
    EXPECT_GT(line.tint_w, 0);
    EXPECT_EQ(line.tint_x, 0);
    EXPECT_EQ(line.size, CODE_TEXT_SIZE);
    EXPECT_LE(line.right, 400);
    for (const StyledRun& run : line.runs) {
      EXPECT_EQ(run.face, TextFace::Mono);
      EXPECT_EQ(run.x, CODE_PAD);
      widest = std::max(widest, run.width);
      if (i < lines.size() - 2) joined += run.text;
    }
  }
  EXPECT_EQ(joined, code);  // never re-flowed: every character kept in order
  // The pad is kept on both sides inside the tint.
  EXPECT_LE(widest, 400 - 2 * CODE_PAD);
  EXPECT_TRUE(lines[lines.size() - 2].runs.empty());  // the blank line of the code
  EXPECT_EQ(lines.back().runs[0].text, "    indented");
  // Every code line has one tint width, so the tint draws as a single box.
  for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(lines[i].tint_w, lines[2].tint_w);
}

// A table that fits stays rows, header bold and cells joined by a box-drawing bar; one that does
// not becomes, per row, each header with a colon and its value on the lines after it.
TEST(AnswerLayout, TablesAsRowsOrAsHeaderValueLines) {
  Fonts f;
  const std::string narrow = "| Game | Year |\n|---|---|\n| Zelda | 1986 |";
  const auto rows = f.lay_out(narrow);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].runs[0].face, TextFace::Strong);
  EXPECT_NE(all_text(rows).find("Zelda \u2502 1986"), std::string::npos);
  EXPECT_EQ(all_text(rows).find('|'), std::string::npos);

  const std::string wide =
      "| Game | Secret | Where |\n|---|---|---|\n"
      "| Super Mario Bros. 3 | Three warp whistles skip whole worlds | World 1-3 behind the "
      "white block |\n| Zelda | A hidden shop | Burn the bush |";
  const auto lines = f.lay_out(wide);
  const std::string text = all_text(lines);
  EXPECT_NE(text.find("Secret:\nThree warp whistles"), std::string::npos) << text;
  EXPECT_NE(text.find("Where:\nBurn the bush"), std::string::npos) << text;
  for (const StyledLine& line : lines) EXPECT_LE(line.right, ASSISTANT_WRAP_WIDTH);
  const StyledRun* name = run_with(lines, "Game:");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->face, TextFace::Strong);
}

// Seven lines: heading, blank, quote, blank, rule, blank, paragraph. The heading is larger and
// taller than plain text, and a link shows only its label.
TEST(AnswerLayout, HeadingsQuotesRulesLinksAndFormulas) {
  Fonts f;
  const auto lines = f.lay_out(
      "# Title\n\n> quoted *words*\n\n---\n\nSee [the guide](https://example.com/guide) and "
      "$x^2$, <span>not</span> this.");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0].runs[0].face, TextFace::Strong);
  EXPECT_GT(lines[0].size, 20.0f);
  EXPECT_GT(lines[0].height, 30);
  EXPECT_EQ(lines[2].quote_depth, 1);
  EXPECT_EQ(lines[2].runs[0].x, QUOTE_INDENT);
  EXPECT_EQ(lines[2].runs[1].face, TextFace::Slanted);
  EXPECT_TRUE(lines[4].rule);
  const StyledRun* link = run_with(lines, "the guide");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->tone, RunTone::Link);
  const StyledRun* formula = run_with(lines, "x^2");
  ASSERT_NE(formula, nullptr);
  EXPECT_EQ(formula->face, TextFace::Mono);
  EXPECT_EQ(formula->tone, RunTone::Code);
  const std::string text = all_text(lines);
  for (const char* markup : {"#", "**", "](", "https://", "<span>", "</span>", "$", "---"}) {
    EXPECT_EQ(text.find(markup), std::string::npos) << markup;
  }
}

// The app's stop line under an answer, and the app's own entries, are drawn as they are.
TEST(AnswerLayout, TheAppsOwnTextIsNotMarkdown) {
  Fonts f;
  // The third value 7 is the length of "**Yes**", so only that part is read as markdown; the stop
  // line after it keeps its asterisks.
  const ChatMessage stopped{"assistant", "**Yes**\n\n*(stopped)*", 7};
  const WrappedMessage wrapped = wrap_message(stopped, f.metrics);
  ASSERT_EQ(wrapped.styled.size(), 3u);
  EXPECT_EQ(wrapped.styled[0].runs[0].text, "Yes");
  EXPECT_TRUE(wrapped.styled[1].runs.empty());
  EXPECT_EQ(wrapped.styled[2].runs[0].text, "*(stopped)*");
  // An entry whose third value is 0 is not read as markdown at all.
  const WrappedMessage note = wrap_message({"assistant", "# not a title", 0}, f.metrics);
  ASSERT_EQ(note.styled.size(), 1u);
  EXPECT_EQ(note.styled[0].runs[0].text, "# not a title");
  EXPECT_EQ(note.height, 30 + 36);
}

// Any answer, however broken its markdown, lays out within the width: only a line holding a
// single character wider than the room left may stick out.
TEST(AnswerLayout, RandomMarkdownStaysInsideTheWidth) {
  // Markup pieces, whole and broken, with multi-byte characters, an invalid byte and a variation
  // selector. The fixed seed 7 makes every run repeat the same rounds, each joining up to 59
  // pieces laid out at a width from 20 to 419.
  Fonts f;
  const std::vector<std::string> pieces = {
      "*",   "**",   "_",          "`",      "```",        "#",    "> ",
      "- ",  "1. ",  "|",          "---",    "[",          "](x)", "!",
      "$",   "\n",   "\n\n",       " ",      "    ",       "\t",   "~~",
      "<b>", "word", "longerword", "\u20AC", "\U0001F600", "\xFF", "\u2764\uFE0F"};
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    const int width = 20 + static_cast<int>(random() % 400);
    for (const StyledLine& line : f.lay_out(text, width)) {
      for (const StyledRun& run : line.runs) {
        EXPECT_GE(run.x, 0) << text;
        EXPECT_FALSE(run.text.empty()) << text;
      }
      // Only a line whose last run decodes to one code point, with at most one run before it, is
      // let past the width.
      const bool single = line.runs.size() <= 2 && !line.runs.empty() &&
                          decode_utf8(line.runs.back().text).size() == 1;
      if (!single) {
        EXPECT_LE(line.right, width) << text;
      }
    }
  }
}

// A whole frame with a formatted answer: nothing drawn holds a markup character, code sits on
// its tint and quotes have their bar.
TEST(AnswerFrames, NoMarkupDrawnAndCodeOnItsTint) {
  // Both themes, since the tint and bar colours differ.
  for (const bool dark : {true, false}) {
    const Theme& theme = dark ? DARK_THEME : LIGHT_THEME;
    Framebuffer fb = make_offscreen_framebuffer(1024, 768);
    Graphics gfx = std::move(create_graphics(fb)).value();
    ScreenRenderer renderer(gfx);
    AppState state;
    prepare_gallery_state(state, 1024, 768, dark);
    state.messages = {{"user", "Show me"},
                      {"assistant",
                       "## Plan\n\n*   **Bold** item with `code`\n    1. nested\n\n> a quote\n\n"
                       "```\nint x = 1;\n```\n\n| A | B |\n|---|---|\n| 1 | 2 |\n\n"
                       "[link](https://example.com) \U0001F600"}};
    std::vector<DrawnText> texts;
    gfx.set_text_log(&texts);
    renderer.draw(state);
    std::string drawn;
    for (const DrawnText& t : texts) drawn += t.text + "\n";
    // "| " catches a table's source bars.
    for (const char* markup : {"**", "`", "##", "](", "https://", "| ", "```"}) {
      EXPECT_EQ(drawn.find(markup), std::string::npos) << markup << " in\n" << drawn;
    }
    EXPECT_NE(drawn.find("int x = 1;"), std::string::npos);
    // Counts pixels exactly equal to a theme colour; over 200 tint and 40 bar pixels show both
    // were drawn.
    const auto count = [&fb](Color c) { return std::count(fb.pixels.begin(), fb.pixels.end(), c); };
    EXPECT_GT(count(theme.code_fill), 200) << dark;
    EXPECT_GT(count(theme.quote_bar), 40) << dark;
  }
}

}  // namespace
}  // namespace zanli
