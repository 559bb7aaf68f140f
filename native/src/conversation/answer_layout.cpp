/*
 * Turns markdown answer blocks into styled lines, with every run's x, width, face and tone fixed.
 * layout_answer walks the blocks in order and tracks list indents and quote depth. It hands each
 * block to a layouter: prose and headings go through words_of into a LineFiller, code and math are
 * cut by character in lay_out_code, and tables try one row per line before falling back to header:
 * value lines. Lines are filled in pixels through TextMetrics, and every stored x and width is
 * converted back to layout units.
 */
#include "conversation/answer_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "text/utf8.h"

namespace zanli {

namespace {

// A stretch of a word in one face and tone. Its width is measured only after the whole word is
// collected.
struct Piece {
  std::string text;
  TextFace face = TextFace::Plain;
  RunTone tone = RunTone::Text;
  int width = 0;  // pixels
};

// With no conversion supplied, units and pixels are the same number, so both helpers return their
// input unchanged.
int pixels_of(const TextMetrics& metrics, int units) {
  return metrics.to_pixels ? metrics.to_pixels(units) : units;
}

int units_of(const TextMetrics& metrics, int pixels) {
  return metrics.to_units ? metrics.to_units(pixels) : pixels;
}
// Pieces with no space between them: broken only when wider than a whole line.
using Word = std::vector<Piece>;

// Code and math override every other style bit, so bold inline code is still Mono. A heading makes
// all of its text strong.
TextFace face_for(std::uint8_t style, bool heading) {
  if ((style & (SPAN_CODE | SPAN_MATH)) != 0) return TextFace::Mono;
  const bool strong = heading || (style & SPAN_STRONG) != 0;
  const bool slanted = (style & SPAN_EMPHASIS) != 0;
  if (strong && slanted) return TextFace::StrongSlanted;
  if (strong) return TextFace::Strong;
  return slanted ? TextFace::Slanted : TextFace::Plain;
}

// Code or math outranks link, so a link inside code is drawn as code.
RunTone tone_for(std::uint8_t style) {
  if ((style & (SPAN_CODE | SPAN_MATH)) != 0) return RunTone::Code;
  return (style & SPAN_LINK) != 0 ? RunTone::Link : RunTone::Text;
}

// Text in the same face and tone grows the last piece, and a change of either starts a new one.
// For example, "a**b**c" becomes one word of three pieces.
void add_to_word(Word& word, std::string_view text, TextFace face, RunTone tone) {
  if (word.empty() || word.back().face != face || word.back().tone != tone) {
    word.push_back({std::string(), face, tone, 0});
  }
  word.back().text += text;
}

// The words of one line, each piece measured. Inline code and formulas are one word each,
// spaces and all.
std::vector<Word> words_of(const SpanLine& line, bool heading, float size,
                           const TextMetrics& metrics) {
  std::vector<Word> words;
  Word word;
  const auto end_word = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  };
  // Code spans are appended whole, spaces included, and join whatever word is open, so text
  // touching a code span with no space stays in the same word.
  for (const Span& span : line) {
    const TextFace face = face_for(span.style, heading);
    const RunTone tone = tone_for(span.style);
    if (tone == RunTone::Code) {
      add_to_word(word, span.text, face, tone);
      continue;
    }
    std::size_t i = 0;
    while (i < span.text.size()) {
      const std::size_t start = i;
      const char32_t c = next_code_point(span.text, i);
      // Any Unicode space ends the word and is dropped. Repeated spaces add no empty words,
      // because end_word skips an empty word.
      if (is_unicode_space(c)) {
        end_word();
      } else {
        add_to_word(word, std::string_view(span.text).substr(start, i - start), face, tone);
      }
    }
  }
  end_word();
  // Each piece is measured once, at its final face and size.
  for (Word& w : words) {
    for (Piece& piece : w) piece.width = metrics.measure_pixels(piece.text, piece.face, size);
  }
  return words;
}

// Fills lines word by word from a left edge, as wrap_text does for plain text; runs of one face
// and tone are kept together, so a plain line is one run.
class LineFiller {
 public:
  // The width is converted to pixels and kept at least 1, so a zero or negative room still lets
  // one character per line through.
  LineFiller(std::vector<StyledLine>& out, const TextMetrics& metrics, float size, int height,
             int quote_depth, int x, int max_width)
      : out_(out),
        metrics_(metrics),
        size_(size),
        height_(height),
        quote_depth_(quote_depth),
        x_(x),
        max_width_(std::max(1, pixels_of(metrics, max_width))) {
    start_line();
  }

  void add(const Word& word) {
    int width = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
      width += word[i].width + (i > 0 ? lean_gap(word[i - 1].face, word[i].face) : 0);
    }
    const auto place_word = [&](int space) {
      for (std::size_t i = 0; i < word.size(); ++i) {
        place(word[i], i == 0 ? space : lean_gap(word[i - 1].face, word[i].face));
      }
    };
    // Example: with max_width_ 100, pen_ 60 and a space of 5, a word of 35 reaches 100 and fits. A
    // word of 36 ends the line and starts the next one.
    if (!empty_) {
      const int space =
          metrics_.measure_pixels(" ", last_face_, size_) + lean_gap(last_face_, word[0].face);
      if (pen_ + space + width <= max_width_) {
        place_word(space);
        return;
      }
      finish();
    }
    // On an empty or just finished line, a word that fits a whole line goes at the left edge with
    // no space before it.
    if (width <= max_width_) {
      place_word(0);
      return;
    }
    // Wider than a line: broken between characters, each line filled as far as it goes.
    for (const Piece& piece : word) {
      std::size_t i = 0;
      while (i < piece.text.size()) {
        const std::size_t start = i;
        next_code_point(piece.text, i);
        Piece one{piece.text.substr(start, i - start), piece.face, piece.tone, 0};
        one.width = metrics_.measure_pixels(one.text, one.face, size_);
        const int gap = empty_ ? 0 : lean_gap(last_face_, one.face);
        if (!empty_ && pen_ + gap + one.width > max_width_) finish();
        place(one, empty_ ? 0 : gap);
      }
    }
  }

  // Ends the line being filled (an empty one too).
  void finish() {
    // An empty line_ is pushed too, which keeps a blank source line's height.
    out_.push_back(std::move(line_));
    start_line();
  }

 private:
  void start_line() {
    // right starts at x_, so a line with no runs reports its left edge as its extent.
    line_ = StyledLine{};
    line_.size = size_;
    line_.height = height_;
    line_.quote_depth = quote_depth_;
    line_.right = x_;
    pen_ = 0;
    empty_ = true;
  }

  // Slanted glyphs lean past their advance at the top and before it below the baseline: where
  // slanted and upright runs meet, they are kept this many pixels further apart.
  int lean_gap(TextFace before, TextFace after) const {
    const auto slanted = [](TextFace f) {
      return f == TextFace::Slanted || f == TextFace::StrongSlanted;
    };
    // Example: at size 20 with no scaling, the gap is ceil(0.2 * 20) + 1 = 5 pixels. The size is
    // truncated to an int before conversion.
    if (slanted(before) == slanted(after)) return 0;
    return static_cast<int>(
               std::ceil(0.2f * static_cast<float>(pixels_of(metrics_, static_cast<int>(size_))))) +
           1;
  }

  // Appends a piece `space` pixels after the pen (the space before a word).
  void place(const Piece& piece, int space) {
    StyledRun* last = line_.runs.empty() ? nullptr : &line_.runs.back();
    // Separate code runs stay apart when a space lies between them, so each gets its own tint.
    // Other runs of the same face and tone absorb the space.
    const bool joins = last != nullptr && last->face == piece.face && last->tone == piece.tone &&
                       (space == 0 || piece.tone != RunTone::Code);
    if (joins) {
      // The text gets one space character, while the pen moves by the measured space width that
      // was checked against the line.
      if (space > 0) last->text += ' ';
      last->text += piece.text;
    } else {
      run_start_ = pen_ + space;
      line_.runs.push_back(
          {piece.text, x_ + units_of(metrics_, run_start_), 0, piece.face, piece.tone});
      last = &line_.runs.back();
    }
    pen_ += space + piece.width;
    // The width runs from the run's start to the pen and is converted only here, so rounding does
    // not pile up across pieces.
    last->width = units_of(metrics_, pen_ - run_start_);
    line_.right = std::max(line_.right, x_ + units_of(metrics_, pen_));
    last_face_ = piece.face;
    empty_ = false;
  }

  std::vector<StyledLine>& out_;
  const TextMetrics& metrics_;
  float size_;
  int height_;
  int quote_depth_;
  int x_;          // units
  int max_width_;  // pixels
  StyledLine line_;
  // pen_ and run_start_ count pixels from the left edge x_.
  int pen_ = 0;  // pixels
  int run_start_ = 0;
  bool empty_ = true;
  TextFace last_face_ = TextFace::Plain;
};

struct HeadingLook {
  float size;
  int height;
};

// Level 1 and below is largest and level 2 is next. Level 3 and deeper share the smallest look,
// whose height is the line pitch in units.
HeadingLook heading_look(int level) {
  if (level <= 1) return {26.0f, 36};
  if (level == 2) return {24.0f, 34};
  return {22.0f, 32};
}

std::string plain_text(const SpanLine& line) {
  std::string text;
  for (const Span& span : line) text += span.text;
  return text;
}

void lay_out_text(std::vector<StyledLine>& out, const std::vector<SpanLine>& lines, bool heading,
                  float size, int height, int quote_depth, int x, int width,
                  const TextMetrics& metrics) {
  // The filler gets only the room right of x. Finishing after each source line keeps markdown line
  // breaks.
  LineFiller filler(out, metrics, size, height, quote_depth, x, width - x);
  for (const SpanLine& line : lines) {
    for (const Word& word : words_of(line, heading, size, metrics)) filler.add(word);
    filler.finish();
  }
}

// Code and formulas: every source line broken by characters to fit, never re-flowed.
void lay_out_code(std::vector<StyledLine>& out, const std::vector<SpanLine>& lines, int quote_depth,
                  int x, int width, const TextMetrics& metrics) {
  const std::size_t first = out.size();
  // The text's room is what lies inside the padding on both sides of the tint, in pixels and at
  // least 1.
  const int max_width = std::max(1, pixels_of(metrics, width - x - 2 * CODE_PAD));
  int widest = 0;
  for (const SpanLine& source : lines) {
    std::string text;
    for (const char c : plain_text(source)) {
      // Tabs become four spaces before measuring. Copying byte by byte leaves UTF-8 sequences
      // intact, because a tab byte never occurs inside one.
      if (c == '\t') {
        text += "    ";
      } else {
        text += c;
      }
    }
    StyledLine line;
    line.size = CODE_TEXT_SIZE;
    line.height = CODE_LINE_PITCH;
    line.quote_depth = quote_depth;
    StyledRun run{std::string(), x + CODE_PAD, 0, TextFace::Mono, RunTone::Text};
    // widest is tracked in pixels before conversion. A blank source line still pushes a line with
    // no runs, so it keeps its pitch.
    const auto end_line = [&] {
      widest = std::max(widest, run.width);
      run.width = units_of(metrics, run.width);
      if (!run.text.empty()) line.runs.push_back(run);
      out.push_back(line);
      line.runs.clear();
      run.text.clear();
      run.width = 0;
    };
    std::size_t i = 0;
    while (i < text.size()) {
      const std::size_t start = i;
      next_code_point(text, i);
      const std::string_view one = std::string_view(text).substr(start, i - start);
      const int w = metrics.measure_pixels(one, TextFace::Mono, CODE_TEXT_SIZE);
      if (!run.text.empty() && run.width + w > max_width) end_line();
      run.text += one;
      run.width += w;
    }
    end_line();
  }
  // Every line of the block takes the widest line's tint width, so the tint forms one even
  // rectangle.
  for (std::size_t i = first; i < out.size(); ++i) {
    out[i].tint_x = x;
    out[i].tint_w = units_of(metrics, widest) + 2 * CODE_PAD;
    out[i].right = x + out[i].tint_w;
  }
}

// A table as rows "cell │ cell" when every row fits, else each row as "header: value" lines.
void lay_out_table(std::vector<StyledLine>& out, const AnswerBlock& block, int x, int width,
                   const TextMetrics& metrics) {
  std::vector<SpanLine> joined;
  for (std::size_t r = 0; r < block.rows.size(); ++r) {
    SpanLine line;
    for (std::size_t c = 0; c < block.rows[r].size(); ++c) {
      // Cells are joined by " │ ", and the first row's spans are made strong as the header.
      if (c > 0) line.push_back({" \u2502 ", SPAN_PLAIN});
      for (Span span : block.rows[r][c]) {
        if (r == 0) span.style = static_cast<std::uint8_t>(span.style | SPAN_STRONG);
        line.push_back(std::move(span));
      }
    }
    joined.push_back(std::move(line));
  }
  std::vector<StyledLine> rows;
  // A near-unbounded width keeps each row on one line, so each line's right shows whether that row
  // fits within width.
  lay_out_text(rows, joined, false, ANSWER_TEXT_SIZE, ANSWER_LINE_PITCH, block.quote_depth, x,
               INT_MAX / 2, metrics);
  const bool fits = std::all_of(rows.begin(), rows.end(),
                                [width](const StyledLine& line) { return line.right <= width; });
  // With one row, a row that does not fit is wrapped like a paragraph. With no rows, all_of is
  // true and nothing is added.
  if (fits || block.rows.size() < 2) {
    if (fits) {
      out.insert(out.end(), rows.begin(), rows.end());
    } else {
      lay_out_text(out, joined, false, ANSWER_TEXT_SIZE, ANSWER_LINE_PITCH, block.quote_depth, x,
                   width, metrics);
    }
    return;
  }
  const std::vector<SpanLine>& header = block.rows.front();
  for (std::size_t r = 1; r < block.rows.size(); ++r) {
    // An empty line separates records, starting from the second data row.
    if (r > 1) {
      StyledLine gap;
      gap.quote_depth = block.quote_depth;
      gap.right = x;
      out.push_back(gap);
    }
    std::vector<SpanLine> lines;
    for (std::size_t c = 0; c < block.rows[r].size(); ++c) {
      std::string name = c < header.size() ? plain_text(header[c]) : std::string();
      // A cell past the header's end, or under an empty header, is named by its 1-based position,
      // such as "Column 3".
      if (name.empty()) name = "Column " + std::to_string(c + 1);
      SpanLine line{{name + ":", SPAN_STRONG}, {" ", SPAN_PLAIN}};
      line.insert(line.end(), block.rows[r][c].begin(), block.rows[r][c].end());
      lines.push_back(std::move(line));
    }
    lay_out_text(out, lines, false, ANSWER_TEXT_SIZE, ANSWER_LINE_PITCH, block.quote_depth, x,
                 width, metrics);
  }
}

}  // namespace

std::vector<StyledLine> layout_answer(const std::vector<AnswerBlock>& blocks, int width,
                                      const TextMetrics& metrics) {
  std::vector<StyledLine> out;
  // The text's left edge inside each list level: a nested item starts under its parent's text.
  std::vector<int> list_x{0};
  int previous_quote = 0;
  for (const AnswerBlock& block : blocks) {
    const int depth = std::max(0, block.list_depth);
    // A deeper level than seen so far copies the last known edge. The following resize drops
    // deeper levels, so a shallower item forgets them.
    if (list_x.size() < static_cast<std::size_t>(depth) + 1) {
      list_x.resize(static_cast<std::size_t>(depth) + 1, list_x.back());
    }
    list_x.resize(static_cast<std::size_t>(depth) + 1);
    const int quote_x = QUOTE_INDENT * block.quote_depth;
    int marker_x = 0;
    // Example: a depth-1 item with marker "1.", where "1. " measures 24 units, hangs the marker at
    // 0 and starts its text at 24. A depth-2 item under it hangs its marker at 24.
    if (!block.marker.empty() && depth > 0) {
      marker_x = list_x[static_cast<std::size_t>(depth) - 1];
      list_x[static_cast<std::size_t>(depth)] =
          marker_x + units_of(metrics, metrics.measure_pixels(block.marker + " ", TextFace::Plain,
                                                              ANSWER_TEXT_SIZE));
    }
    const int x = quote_x + list_x[static_cast<std::size_t>(depth)];
    if (block.gap_before) {
      StyledLine gap;
      // The gap's quote bars go only as deep as both neighbouring blocks are quoted.
      gap.quote_depth = std::min(previous_quote, block.quote_depth);
      out.push_back(gap);
    }
    previous_quote = block.quote_depth;
    const std::size_t first = out.size();
    switch (block.kind) {
      case BlockKind::Paragraph:
        // A paragraph with no lines still yields one empty line.
        lay_out_text(out, block.lines.empty() ? std::vector<SpanLine>{SpanLine{}} : block.lines,
                     false, ANSWER_TEXT_SIZE, ANSWER_LINE_PITCH, block.quote_depth, x, width,
                     metrics);
        break;
      case BlockKind::Heading: {
        const HeadingLook look = heading_look(block.heading_level);
        lay_out_text(out, block.lines, true, look.size, look.height, block.quote_depth, x, width,
                     metrics);
        break;
      }
      case BlockKind::Code:
      case BlockKind::Math:
        lay_out_code(out, block.lines, block.quote_depth, x, width, metrics);
        break;
      case BlockKind::Rule: {
        StyledLine rule;
        rule.rule = true;
        rule.rule_x = x;
        rule.right = x;
        rule.quote_depth = block.quote_depth;
        out.push_back(rule);
        break;
      }
      case BlockKind::Table:
        lay_out_table(out, block, x, width, metrics);
        break;
    }
    // The marker is added after layout, so it takes no part in line filling. first < out.size()
    // skips a block that produced no line.
    if (!block.marker.empty() && first < out.size()) {
      // The marker hangs left of the item's first line, in the plain face at the line's size.
      StyledLine& line = out[first];
      const int marker_w =
          units_of(metrics, metrics.measure_pixels(block.marker, TextFace::Plain, line.size));
      line.runs.insert(line.runs.begin(), StyledRun{block.marker, quote_x + marker_x, marker_w,
                                                    TextFace::Plain, RunTone::Text});
      line.right = std::max(line.right, quote_x + marker_x + marker_w);
    }
  }
  return out;
}

// Each wrapped line becomes one Plain run at x 0, whose width and the line's right are its
// measure. An empty wrapped line keeps its place with no run.
std::vector<StyledLine> plain_lines(std::string_view text, int width, const TextMetrics& metrics) {
  std::vector<StyledLine> out;
  for (std::string& line : metrics.wrap(text, width)) {
    StyledLine styled;
    styled.right = metrics.measure(line);
    if (!line.empty()) {
      styled.runs.push_back({std::move(line), 0, styled.right, TextFace::Plain, RunTone::Text});
    }
    out.push_back(std::move(styled));
  }
  return out;
}

}  // namespace zanli
