#pragma once

// An answer's markdown read into blocks of styled text, for laying out and for speech. The
// markup characters themselves are gone: what is left is what a reader sees.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zanli {

// Emphasis and kind of a piece of inline text, as bits.
enum SpanStyle : std::uint8_t {
  SPAN_PLAIN = 0,
  SPAN_STRONG = 1,
  SPAN_EMPHASIS = 2,
  SPAN_CODE = 4,   // inline code
  SPAN_LINK = 8,   // a link's text
  SPAN_MATH = 16,  // LaTeX source between $ signs
  SPAN_URL = 32,   // text that is a bare web address (a link whose text is its target)
};

struct Span {
  std::string text;
  std::uint8_t style = SPAN_PLAIN;
  bool operator==(const Span&) const = default;
};

// One line of inline text: the answer's line breaks (soft and hard) end lines.
using SpanLine = std::vector<Span>;

enum class BlockKind : std::uint8_t { Paragraph, Heading, Code, Math, Rule, Table };

struct AnswerBlock {
  BlockKind kind = BlockKind::Paragraph;
  // Paragraph and Heading: lines of spans. Code and Math: one span per source line, unstyled.
  std::vector<SpanLine> lines;
  // Table: rows of cells, the header row first.
  std::vector<std::vector<SpanLine>> rows;
  int heading_level = 0;
  int list_depth = 0;   // lists this block is inside
  int quote_depth = 0;  // block quotes this block is inside
  // The list item's marker ("•", "3.") when this block starts a list item; else empty.
  std::string marker;
  // A blank line goes above this block (paragraphs apart, a list after text, loose lists).
  bool gap_before = false;
  bool operator==(const AnswerBlock&) const = default;
};

// Never fails: any text is some markdown. HTML is dropped; images read "[image: alt]".
std::vector<AnswerBlock> parse_answer(std::string_view markdown);

}  // namespace zanli
