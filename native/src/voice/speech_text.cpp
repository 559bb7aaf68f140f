/*
 * Turns an answer's markdown into plain words to be spoken and splits them into chunks for the
 * speech service. clean_for_speech walks the parsed answer blocks, keeping paragraph and table
 * text minus link spans and emoji, then drops web addresses and leftover markup.
 * pick_speech_language and split_speech_chunks both take that cleaned text. Chunks follow sentence
 * ends, and sentences over MAX_CHUNK_CHARS are cut at commas, colons and semicolons and regrouped
 * greedily.
 */
#include "voice/speech_text.h"

#include <optional>

#include "markdown/answer_blocks.h"
#include "text/utf8.h"

namespace zanli {

namespace {

// Decoding first lets any Unicode space separate words, and runs of spaces produce no empty words.
std::vector<std::string> split_whitespace(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char32_t c : decode_utf8(text)) {
    if (is_unicode_space(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      append_utf8(word, c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::string join(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& word : words) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// Rebuilds the text without each non-overlapping match, scanning on from the end of the last one.
// For example, removing "**" from "a***b" gives "a*b".
void remove_all(std::string& text, std::string_view part) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, from)) {
    out.append(text, from, at - from);
    from = at + part.size();
  }
  out.append(text, from);
  text = std::move(out);
}

std::size_t char_count(std::string_view text) {
  return decode_utf8(text).size();
}

// Counts code points rather than bytes, so a cut never splits a multi-byte character.
std::string first_chars(std::string_view text, std::size_t count) {
  std::string out;
  std::size_t taken = 0;
  for (char32_t c : decode_utf8(text)) {
    if (taken++ == count) break;
    append_utf8(out, c);
  }
  return out;
}

// Pictographs and the characters that join or colour them: nothing to say.
bool is_emoji(char32_t c) {
  return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) ||
         (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2B00 && c <= 0x2BFF) || c == 0x200D ||
         c == 0x20E3 || c == 0xFE0E || c == 0xFE0F || (c >= 0xE0020 && c <= 0xE007F);
}

void add_sentence(std::vector<std::string>& sentences, std::string_view buffer) {
  std::string sentence = trim_copy(buffer);
  if (!sentence.empty()) sentences.push_back(std::move(sentence));
}

// The terminator stays with its sentence, so "Hi. Yes" gives "Hi." and "Yes".
std::vector<std::string> split_sentences(std::string_view text) {
  std::vector<std::string> sentences;
  std::string buffer;
  for (char32_t c : decode_utf8(text)) {
    append_utf8(buffer, c);
    if (c == U'.' || c == U'!' || c == U'?' || c == U'\n') {
      add_sentence(sentences, buffer);
      buffer.clear();
    }
  }
  add_sentence(sentences, buffer);
  return sentences;
}

// The separators are dropped and pieces are rejoined with ", ", so colons and semicolons are
// spoken as commas. Pieces of 70 and 60 characters give 70+60+1 = 131, which is over 120, so the
// 70 goes out alone and the 60 starts the next group. Only the last group is cut to the limit.
void add_long_sentence(std::vector<std::string>& chunks, std::string_view sentence) {
  std::vector<std::string> pieces;
  std::string piece;
  auto take_piece = [&] {
    std::string trimmed = trim_copy(piece);
    if (!trimmed.empty()) pieces.push_back(std::move(trimmed));
    piece.clear();
  };
  for (char32_t c : decode_utf8(sentence)) {
    if (c == U',' || c == U':' || c == U';') {
      take_piece();
    } else {
      append_utf8(piece, c);
    }
  }
  take_piece();

  std::optional<std::string> current;
  for (auto& next : pieces) {
    if (!current) {
      current = std::move(next);
    } else if (char_count(*current) + char_count(next) + 1 > MAX_CHUNK_CHARS) {
      chunks.push_back(std::move(*current));
      current = std::move(next);
    } else {
      *current += ", " + next;
    }
  }
  if (current) chunks.push_back(first_chars(*current, MAX_CHUNK_CHARS));
}

}  // namespace

std::string clean_for_speech(std::string_view text) {
  std::string spoken;
  // Ensures CODE_OMITTED is said once per answer, however many code or math blocks it has.
  bool code_said = false;
  const auto say = [&spoken](std::string_view words) {
    for (char32_t c : decode_utf8(words)) {
      if (!is_emoji(c)) append_utf8(spoken, c);
    }
    // The trailing space keeps adjacent spans apart; the extra spaces are collapsed later.
    spoken += ' ';
  };
  const auto say_line = [&](const SpanLine& line) {
    for (const Span& span : line) {
      // A bare web address is a link target, not words.
      if ((span.style & SPAN_URL) == 0) say(span.text);
    }
  };
  for (const AnswerBlock& block : parse_answer(text)) {
    switch (block.kind) {
      case BlockKind::Paragraph:
        for (const SpanLine& line : block.lines) say_line(line);
        break;
      case BlockKind::Code:
      case BlockKind::Math:
        if (!code_said) say(CODE_OMITTED);
        code_said = true;
        break;
      case BlockKind::Table:
        for (const auto& row : block.rows) {
          for (const SpanLine& cell : row) say_line(cell);
        }
        break;
      case BlockKind::Heading:  // titles, not part of what is said
      case BlockKind::Rule:
        break;
    }
  }
  // Addresses that reach here as plain text, not as link spans, are dropped word by word by their
  // prefix.
  std::vector<std::string> words;
  for (auto& word : split_whitespace(spoken)) {
    if (!starts_with(word, "http://") && !starts_with(word, "https://")) {
      words.push_back(std::move(word));
    }
  }
  std::string cleaned = join(words);
  // Markers the answer's markdown keeps as text: alert labels of quotes and stray marks.
  for (std::string_view mark : {"[!NOTE]", "[!TIP]", "[!IMPORTANT]", "[!WARNING]", "[!CAUTION]",
                                "**", "__", "*", "`", "#", "\u2502", "|", "\u2022"}) {
    remove_all(cleaned, mark);
  }
  // Collapses the gaps left by removed marks, so "a ** b" becomes "a b".
  return join(split_whitespace(cleaned));
}

// Any single letter from VIETNAMESE_LETTERS selects "vi". Only lower-case forms are listed, so
// text whose accented letters are all capitals falls back to "en".
std::string pick_speech_language(std::string_view cleaned, std::string_view voice_lang) {
  if (!voice_lang.empty() && voice_lang != "auto") return std::string(voice_lang);
  for (char32_t c : decode_utf8(cleaned)) {
    if (VIETNAMESE_LETTERS.find(c) != std::u32string_view::npos) return "vi";
  }
  return "en";
}

std::vector<std::string> split_speech_chunks(std::string_view cleaned) {
  std::vector<std::string> chunks;
  for (const auto& sentence : split_sentences(cleaned)) {
    if (char_count(sentence) <= MAX_CHUNK_CHARS) {
      chunks.push_back(sentence);
    } else {
      add_long_sentence(chunks, sentence);
    }
    // The check runs only after a whole sentence is added, so a long sentence can overshoot: 19
    // chunks followed by a sentence split into 3 leaves 22.
    if (chunks.size() >= MAX_SPEECH_CHUNKS) break;
  }
  return chunks;
}

}  // namespace zanli
