/*
 * Wraps release notes into drawn lines. layout_changelog splits the text at newlines, trims each
 * piece, and passes non-empty pieces to layout_piece, which fills lines greedily using split_words
 * for word bounds and characters for breaking long words. Every width comes from the caller's
 * MeasureText.
 */
#include "screens/update/changelog_layout.h"

#include "text/utf8.h"

namespace zanli {
namespace {

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  const auto code_points = decode_utf8(text);
  // offset counts bytes of the text, advanced by each code point's re-encoded length, so substr
  // bounds match only for well-formed UTF-8.
  std::size_t offset = 0, word_start = 0;
  bool in_word = false;
  std::string encoded;
  for (char32_t c : code_points) {
    encoded.clear();
    append_utf8(encoded, c);
    const bool space = is_unicode_space(c);
    // A space ends the word begun at word_start; runs of spaces produce no empty words.
    if (space && in_word) words.push_back(text.substr(word_start, offset - word_start));
    if (!space && !in_word) word_start = offset;
    in_word = !space;
    offset += encoded.size();
  }
  if (in_word) words.push_back(text.substr(word_start));
  return words;
}

// The characters of a word, each as its UTF-8 text.
std::vector<std::string> characters(std::string_view word) {
  std::vector<std::string> out;
  for (char32_t c : decode_utf8(word)) {
    out.emplace_back();
    append_utf8(out.back(), c);
  }
  return out;
}

void layout_piece(std::string_view piece, std::int32_t max_width, const MeasureText& measure,
                  std::vector<std::string>& lines) {
  // Words on a line are joined by one space, measured once; the original spacing is not kept.
  const std::int32_t space_width = measure(" ");
  std::string line;
  std::int32_t width = 0;
  auto flush = [&] {
    if (!line.empty()) lines.push_back(std::move(line));
    line.clear();
    width = 0;
  };

  for (std::string_view word : split_words(piece)) {
    const std::int32_t word_width = measure(word);
    // A word wider than the line starts on a fresh line and is cut between characters; a single
    // character wider than max_width still gets a line to itself.
    if (word_width > max_width) {
      flush();
      for (const std::string& ch : characters(word)) {
        const std::int32_t ch_width = measure(ch);
        if (!line.empty() && width + ch_width > max_width) flush();
        line += ch;
        width += ch_width;
      }
      continue;
    }
    // With max_width 100 and space width 5, a line of width 60 followed by a 40-wide word would
    // need 105, so the line is flushed first.
    if (!line.empty() && width + space_width + word_width > max_width) flush();
    if (!line.empty()) {
      line += ' ';
      width += space_width;
    }
    line += word;
    width += word_width;
  }
  flush();
}

}  // namespace

std::vector<std::string> layout_changelog(std::string_view text, std::int32_t max_width,
                                          const MeasureText& measure) {
  // Word offsets below are counted in well-formed UTF-8; bad bytes become U+FFFD first.
  const std::string valid = to_utf8_lossy(text);
  std::string_view changelog = valid;
  std::vector<std::string> lines;
  while (true) {
    const auto feed = changelog.find('\n');
    const std::string_view piece = trim(changelog.substr(0, feed));
    if (piece.empty()) {
      // Blank or whitespace-only lines keep their place as empty strings, so gaps between
      // paragraphs survive.
      lines.emplace_back();
    } else {
      layout_piece(piece, max_width, measure, lines);
    }
    if (feed == std::string_view::npos) break;
    changelog.remove_prefix(feed + 1);
  }
  return lines;
}

Color changelog_line_color(std::string_view line) {
  const bool bullet =
      starts_with(line, "\xE2\x80\xA2") || starts_with(line, "*") || starts_with(line, "-");
  return bullet ? CHANGELOG_BULLET_COLOR : CHANGELOG_TEXT_COLOR;
}

}  // namespace zanli
