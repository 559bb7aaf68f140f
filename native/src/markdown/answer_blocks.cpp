/*
 * Reads an answer's markdown with cmark-gfm and turns the node tree into AnswerBlocks.
 * parse_document builds the tree, and BlockReader walks its block nodes in order. For paragraphs,
 * headings and table cells, InlineReader collects styled spans broken into lines, and split_math
 * then pulls out $...$ math. BlockReader carries list nesting, quote depth and the pending item
 * marker across calls to add, which stamps each block with its depths, marker and blank-line gap.
 * Code blocks and displayed formulas keep their source lines unstyled.
 */
#include "markdown/answer_blocks.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cctype>
#include <memory>
#include <mutex>

namespace zanli {

namespace {

// The parser with the extensions answers use: tables, ~~strikethrough~~ and bare web addresses.
struct ParserDeleter {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};

std::unique_ptr<cmark_node, NodeDeleter> parse_document(std::string_view markdown) {
  // Registration fills a global list; speech and drawing may parse on different threads.
  static std::once_flag registered;
  // call_once runs the registration exactly once, even when two threads parse at the same moment.
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
  std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
  // An extension that cannot be found is simply not attached; parsing still goes ahead without it.
  for (const char* name : {"table", "strikethrough", "autolink"}) {
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
  }
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  // The finished tree outlives the parser, which is freed when this function returns; the returned
  // pointer owns and frees the tree.
  return std::unique_ptr<cmark_node, NodeDeleter>(cmark_parser_finish(parser.get()));
}

std::string_view type_name(cmark_node* node) {
  const char* name = cmark_node_get_type_string(node);
  return name != nullptr ? std::string_view(name) : std::string_view();
}

std::string_view literal_of(cmark_node* node) {
  const char* text = cmark_node_get_literal(node);
  return text != nullptr ? std::string_view(text) : std::string_view();
}

// The variation selectors only ask for the text or emoji form of the sign before them; every
// sign is drawn one way here, so they are left out rather than taking room.
std::string without_selectors(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Each selector is three bytes long. A match skips its remaining two bytes, so no part of the
    // selector is copied.
    if (text.compare(i, 3, "\xEF\xB8\x8F") == 0 || text.compare(i, 3, "\xEF\xB8\x8E") == 0) {
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void add_span(SpanLine& line, std::string_view text, std::uint8_t style) {
  if (text.empty()) return;
  // Adjacent text of the same style joins a single span. For example, plain "a" followed by plain
  // "b" gives the one span "ab".
  if (!line.empty() && line.back().style == style) {
    line.back().text += without_selectors(text);
  } else {
    line.push_back({without_selectors(text), style});
  }
}

std::string plain_text(const SpanLine& line) {
  std::string text;
  for (const Span& span : line) text += span.text;
  return text;
}

// Inline content of a block: lines of spans, broken where the answer breaks its lines.
struct InlineReader {
  std::vector<SpanLine> lines{SpanLine{}};
  bool breaks_lines = true;  // table cells keep to one line

  void read_children(cmark_node* node, std::uint8_t style) {
    for (cmark_node* child = cmark_node_first_child(node); child != nullptr;
         child = cmark_node_next(child)) {
      read(child, style);
    }
  }

  void read(cmark_node* node, std::uint8_t style) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_TEXT:
        add_span(lines.back(), literal_of(node), style);
        return;
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK:
        // A single line break in an answer is meant as one: it is kept, not joined.
        if (breaks_lines) {
          lines.emplace_back();
        } else {
          // Inside a table cell or link text, a break becomes a space so the text stays on one
          // line.
          add_span(lines.back(), " ", style);
        }
        return;
      case CMARK_NODE_CODE:
        // Inline code keeps the style of whatever encloses it and adds the code bit.
        add_span(lines.back(), literal_of(node), static_cast<std::uint8_t>(style | SPAN_CODE));
        return;
      case CMARK_NODE_HTML_INLINE:
      case CMARK_NODE_FOOTNOTE_REFERENCE:
        return;
      case CMARK_NODE_EMPH:
        read_children(node, static_cast<std::uint8_t>(style | SPAN_EMPHASIS));
        return;
      case CMARK_NODE_STRONG:
        read_children(node, static_cast<std::uint8_t>(style | SPAN_STRONG));
        return;
      case CMARK_NODE_LINK: {
        // The link text is read a second time, flat and unstyled, only to compare it with the
        // target.
        InlineReader text;
        text.breaks_lines = false;
        text.read_children(node, 0);
        const std::string shown = plain_text(text.lines.front());
        const char* url = cmark_node_get_url(node);
        const std::string_view target = url != nullptr ? url : "";
        // A link counts as bare when its text equals its target, or when the target is mailto:
        // followed by the text. Its spans then carry SPAN_URL, which keeps split_math from reading
        // any dollar signs in them.
        const bool bare = shown == target || "mailto:" + shown == target;
        read_children(node, static_cast<std::uint8_t>(style | SPAN_LINK | (bare ? SPAN_URL : 0)));
        return;
      }
      case CMARK_NODE_IMAGE: {
        InlineReader alt;
        alt.breaks_lines = false;
        alt.read_children(node, 0);
        // The alt text is read flat, so any emphasis in it is lost, and the whole label takes the
        // image's enclosing style.
        add_span(lines.back(), "[image: " + plain_text(alt.lines.front()) + "]", style);
        return;
      }
      default:
        // Strikethrough and any other inline wrapper: its text as it is.
        read_children(node, style);
        return;
    }
  }
};

bool is_space(char c) {
  return c == ' ' || c == '\t';
}

// LaTeX between single dollar signs becomes its own span: an opening $ before a non-space, a
// closing $ after a non-space and not before a digit (so "$5 and $10" stays text).
SpanLine split_math(const SpanLine& line) {
  SpanLine out;
  for (const Span& span : line) {
    if ((span.style & (SPAN_CODE | SPAN_URL)) != 0) {
      out.push_back(span);
      continue;
    }
    const std::string& t = span.text;
    std::size_t from = 0;
    std::size_t at = 0;
    while ((at = t.find('$', at)) != std::string::npos) {
      // A $ at the end of the text, before a space, or doubled cannot open math. A $$ pair is
      // skipped whole, so its second sign never opens.
      if (at + 1 >= t.size() || is_space(t[at + 1]) || t[at + 1] == '$') {
        at += (at + 1 < t.size() && t[at + 1] == '$') ? 2 : 1;
        continue;
      }
      std::size_t close = at + 1;
      bool found = false;
      while ((close = t.find('$', close)) != std::string::npos) {
        const bool after_digit =
            close + 1 < t.size() && std::isdigit(static_cast<unsigned char>(t[close + 1]));
        // A closer must follow a non-space and must not come before a digit. In "$x$ costs $5 and
        // $10", the first pair closes at once into the math "x". The $ before 5 opens, but the
        // only later $ follows a space, so no closer is found and the rest stays plain.
        if (!is_space(t[close - 1]) && !after_digit) {
          found = true;
          break;
        }
        ++close;
      }
      // With no closer the search stops, and the rest of the span from the last cut is added as
      // plain text below.
      if (!found) break;
      // add_span drops the empty piece that comes before a $ at the very start of the span.
      add_span(out, std::string_view(t).substr(from, at - from), span.style);
      add_span(out, std::string_view(t).substr(at + 1, close - at - 1),
               static_cast<std::uint8_t>(span.style | SPAN_MATH));
      from = close + 1;
      at = from;
    }
    add_span(out, std::string_view(t).substr(from), span.style);
  }
  return out;
}

std::vector<SpanLine> source_lines(std::string_view text) {
  std::vector<SpanLine> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A trailing newline adds no extra empty line, because the loop stops once from reaches the
    // end: "a\n\nb\n" gives "a", an empty line, then "b". Empty input gives no lines at all.
    lines.push_back(line.empty() ? SpanLine{}
                                 : SpanLine{Span{without_selectors(line), SPAN_PLAIN}});
    from = end + 1;
  }
  return lines;
}

// A paragraph that opens and closes with $$ is a displayed formula: its lines, without the $$.
bool read_display_math(const std::vector<SpanLine>& lines, AnswerBlock& block) {
  std::string text;
  for (const SpanLine& line : lines) {
    if (!text.empty()) text += '\n';
    for (const Span& span : line) {
      // Any styled span means the paragraph held markup, so it is not taken as a displayed
      // formula.
      if (span.style != SPAN_PLAIN) return false;
      text += span.text;
    }
  }
  // At least four characters are needed so the opening and closing $$ do not overlap. "$$$$"
  // passes and yields no lines.
  if (text.size() < 4 || text.compare(0, 2, "$$") != 0 ||
      text.compare(text.size() - 2, 2, "$$") != 0) {
    return false;
  }
  block.kind = BlockKind::Math;
  block.lines.clear();
  for (SpanLine& line : source_lines(std::string_view(text).substr(2, text.size() - 4))) {
    block.lines.push_back(std::move(line));
  }
  // Blank lines just after the opening $$ and just before the closing $$ are dropped.
  while (!block.lines.empty() && block.lines.front().empty())
    block.lines.erase(block.lines.begin());
  while (!block.lines.empty() && block.lines.back().empty()) block.lines.pop_back();
  return true;
}

struct ListLevel {
  bool tight = true;
  bool first_item = true;
};

class BlockReader {
 public:
  std::vector<AnswerBlock> blocks;

  void read_children(cmark_node* node) {
    for (cmark_node* child = cmark_node_first_child(node); child != nullptr;
         child = cmark_node_next(child)) {
      read(child);
    }
  }

 private:
  std::vector<ListLevel> lists_;
  int quote_depth_ = 0;
  std::string marker_;         // for the first block of the item being read
  bool item_started_ = false;  // the item being read has a block already

  void add(AnswerBlock block) {
    block.list_depth = static_cast<int>(lists_.size());
    block.quote_depth = quote_depth_;
    // Only the first block of a list item takes the marker. marker_ is then cleared, so any later
    // block in the same item gets none.
    if (!lists_.empty() && !item_started_) {
      block.marker = std::move(marker_);
      marker_.clear();
      item_started_ = true;
      ListLevel& list = lists_.back();
      // A list gets a blank line above it when it follows text at the top; items of a loose
      // list are apart; a nested list follows its item directly.
      block.gap_before = list.first_item ? lists_.size() == 1 : !list.tight;
      list.first_item = false;
    } else {
      // Blocks outside any list are always set apart. A later block inside an item of a tight list
      // joins the one above it.
      block.gap_before = lists_.empty() || !lists_.back().tight;
    }
    // The first block of the answer never has a gap above it, whatever the rules above decided.
    if (blocks.empty()) block.gap_before = false;
    blocks.push_back(std::move(block));
  }

  void read_inline_block(cmark_node* node, BlockKind kind) {
    InlineReader reader;
    reader.read_children(node, SPAN_PLAIN);
    AnswerBlock block;
    block.kind = kind;
    if (kind == BlockKind::Heading) block.heading_level = cmark_node_get_heading_level(node);
    // Only paragraphs can become displayed formulas. Other blocks, and paragraphs that are not
    // formulas, have their lines split for inline math.
    if (kind != BlockKind::Paragraph || !read_display_math(reader.lines, block)) {
      for (const SpanLine& line : reader.lines) block.lines.push_back(split_math(line));
    }
    add(std::move(block));
  }

  void read_table(cmark_node* node) {
    AnswerBlock block;
    block.kind = BlockKind::Table;
    for (cmark_node* row = cmark_node_first_child(node); row != nullptr;
         row = cmark_node_next(row)) {
      std::vector<SpanLine> cells;
      for (cmark_node* cell = cmark_node_first_child(row); cell != nullptr;
           cell = cmark_node_next(cell)) {
        InlineReader reader;
        reader.breaks_lines = false;
        reader.read_children(cell, SPAN_PLAIN);
        // With line breaks turned off, a cell reader holds exactly one line, so front() is the
        // whole cell.
        cells.push_back(split_math(reader.lines.front()));
      }
      block.rows.push_back(std::move(cells));
    }
    add(std::move(block));
  }

  void read_list(cmark_node* node) {
    // Each list starts with first_item set, so its first block gets the gap rule for a list that
    // follows text.
    lists_.push_back({cmark_node_get_list_tight(node) != 0, true});
    const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
    const char delimiter = cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM ? ')' : '.';
    // Numbering follows the list's own start number: a list starting at 3 gives "3.", "4." and so
    // on. It uses ")" instead when the source list used parentheses.
    int number = cmark_node_get_list_start(node);
    for (cmark_node* item = cmark_node_first_child(node); item != nullptr;
         item = cmark_node_next(item)) {
      if (ordered) {
        marker_ = std::to_string(number++) + delimiter;
      } else {
        // Bullets alternate by depth: odd depths get the solid bullet and even depths get the
        // hollow one.
        marker_ = lists_.size() % 2 == 1 ? "\u2022" : "\u25E6";
      }
      item_started_ = false;
      read_children(item);
      // An item with no blocks still gets an empty paragraph, so its marker is shown.
      if (!item_started_) add(AnswerBlock{});  // an empty item still shows its marker
    }
    lists_.pop_back();
    // Blocks after the list belong to the enclosing item, which has started long ago.
    item_started_ = true;
    marker_.clear();
  }

  void read(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_PARAGRAPH:
        read_inline_block(node, BlockKind::Paragraph);
        return;
      case CMARK_NODE_HEADING:
        read_inline_block(node, BlockKind::Heading);
        return;
      case CMARK_NODE_CODE_BLOCK: {
        AnswerBlock block;
        block.kind = BlockKind::Code;
        block.lines = source_lines(literal_of(node));
        if (block.lines.empty()) block.lines.emplace_back();
        add(std::move(block));
        return;
      }
      case CMARK_NODE_THEMATIC_BREAK: {
        AnswerBlock block;
        block.kind = BlockKind::Rule;
        add(std::move(block));
        return;
      }
      case CMARK_NODE_HTML_BLOCK:
        return;
      case CMARK_NODE_BLOCK_QUOTE:
        // Quote depth is raised only while the quote's children are read, so blocks after the
        // quote return to the outer depth.
        ++quote_depth_;
        read_children(node);
        --quote_depth_;
        return;
      case CMARK_NODE_LIST:
        read_list(node);
        return;
      default:
        // Extension nodes such as tables have no built-in cmark type, so tables are found by type
        // name here. Any other unknown container is walked into.
        if (type_name(node) == "table") {
          read_table(node);
        } else {
          read_children(node);
        }
        return;
    }
  }
};

}  // namespace

std::vector<AnswerBlock> parse_answer(std::string_view markdown) {
  const auto document = parse_document(markdown);
  // A null tree gives no blocks.
  if (!document) return {};
  BlockReader reader;
  reader.read_children(document.get());
  return std::move(reader.blocks);
}

}  // namespace zanli
