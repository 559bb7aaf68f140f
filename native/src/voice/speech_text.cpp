#include "voice/speech_text.h"

#include <optional>

#include "text/utf8.h"

namespace zanli {

namespace {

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

std::string first_chars(std::string_view text, std::size_t count) {
  std::string out;
  std::size_t taken = 0;
  for (char32_t c : decode_utf8(text)) {
    if (taken++ == count) break;
    append_utf8(out, c);
  }
  return out;
}

// Removes the list marker of a line: "* ", "- " or "• ".
std::string_view without_bullet(std::string_view line) {
  for (std::string_view marker : {"* ", "- ", "\u2022 "}) {
    if (starts_with(line, marker)) return line.substr(marker.size());
  }
  return line;
}

void add_sentence(std::vector<std::string>& sentences, std::string_view buffer) {
  std::string sentence = trim_copy(buffer);
  if (!sentence.empty()) sentences.push_back(std::move(sentence));
}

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
  bool in_code_block = false;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    from = end + 1;

    const std::string_view t = trim(line);
    if (starts_with(t, "```")) {
      in_code_block = !in_code_block;
    } else if (in_code_block || starts_with(t, "#") || starts_with(t, "---")) {
      // Code and headings are not read aloud; rules have nothing to read.
    } else if (t.empty()) {
      spoken += ' ';
    } else if (char_count(t) == 1) {
      spoken.append(t) += ' ';
    } else {
      spoken.append(without_bullet(t)) += ' ';
    }
  }

  std::vector<std::string> words;
  for (auto& word : split_whitespace(spoken)) {
    if (!starts_with(word, "http://") && !starts_with(word, "https://")) {
      words.push_back(std::move(word));
    }
  }
  std::string cleaned = join(words);
  for (std::string_view mark : {"**", "__", "*", "`", "~~", ">", "[!NOTE]", "[!TIP]",
                                "[!IMPORTANT]", "[!WARNING]", "[!CAUTION]"}) {
    remove_all(cleaned, mark);
  }
  return join(split_whitespace(cleaned));
}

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
    if (chunks.size() >= MAX_SPEECH_CHUNKS) break;
  }
  return chunks;
}

}  // namespace zanli
