/*
 * Table-driven checks of the three speech text helpers. clean_for_speech turns chat markdown into
 * the words to be spoken. pick_speech_language picks a language code from the setting or from the
 * text. split_speech_chunks cuts cleaned text into sentence chunks of bounded length and caps how
 * many it takes. Each case pairs an input with the exact expected output, and a failure prints the
 * input so the broken case is named.
 */
#include "voice/speech_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zanli {
namespace {

// Code blocks, fenced or indented, become a single "code omitted", and headings drop out entirely.
// List and quote markers go, as do emphasis marks, bare addresses, HTML tags and emoji. A link
// keeps only its label, and an image becomes "[image: label]". Runs of whitespace and line breaks
// collapse to one space with none at the ends.
TEST(CleanForSpeech, StripsMarkdownDownToSpokenWords) {
  struct Case {
    std::string text, spoken;
  };
  const std::vector<Case> cases = {
      {"```python\nprint('hi')\n```", "code omitted"},
      {"Before\n```\ncode line\n```\nAfter", "Before code omitted After"},
      // Every code block is left out, but "code omitted" is said once.
      {"```\na\n```\ntext\n\n    indented code\n\n```\nb\n```", "code omitted text"},
      {"# Heading\n## Sub\nBody text", "Body text"},
      {"- one\n* two\n\u2022 three\n-no space", "one two three -no space"},
      {"1. first\n2) second\n   - nested *item*", "first second nested item"},
      {"See https://example.com and http://x.y/z now", "See and now"},
      {"Read [the docs](https://example.com/docs \"title\") and ![a cat](cat.png)",
       "Read the docs and [image: a cat]"},
      {"**Bold** and __under__ and *it* and `code` ~~gone~~",
       "Bold and under and it and code gone"},
      {"> [!NOTE] quoted [!TIP] [!IMPORTANT] [!WARNING] [!CAUTION] end", "quoted end"},
      {"---\nA\r\n\r\nB", "A B"},
      {"*\n-\nx", "x"},
      {"**https://example.com**", ""},  // a bare address is a link target
      {"| Name | Age |\n|------|-----|\n| Ann | 31 |", "Name Age Ann 31"},
      {"Hi \U0001F44B\uFE0F there \U0001F680 \u2764\uFE0F", "Hi there"},
      {"<b>bold</b> and <br> tags", "bold and tags"},
      {"A * B # C", "A B C"},
      {"  spaced\t\tout  \n", "spaced out"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_for_speech(c.text), c.spoken) << c.text;
}

// A setting other than "auto" or empty is returned unchanged, even for Vietnamese text. Otherwise
// the text decides: "Xin chào bạn" and "đi" give "vi", while the all-capital "ĐÀ NẴNG" is expected
// to give "en".
TEST(PickSpeechLanguage, SettingWinsUnlessAuto) {
  struct Case {
    std::string text, setting, lang;
  };
  const std::vector<Case> cases = {
      {"Xin chào bạn", "auto", "vi"}, {"Hello there", "auto", "en"}, {"Hello there", "", "en"},
      {"Xin chào", "fr", "fr"},       {"ĐÀ NẴNG", "auto", "en"},     {"đi", "auto", "vi"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pick_speech_language(c.text, c.setting), c.lang) << c.text << " / " << c.setting;
  }
}

TEST(SplitSpeechChunks, SentencesAndLongSentenceRules) {
  // Lengths sit around the 120-character limit. a70 + "," + b59 is 130, so it splits at the comma.
  // x50 and y50 joined by ", " make 102, which fits, and adding z50 would make 154, so z50 starts
  // a new chunk. p60 + ", " + q59 makes 121: it is kept whole when not last and cut to 120 when
  // last. 120 "à" take 240 bytes but stay one chunk, so the limit counts characters.
  const std::string a70(70, 'a'), b59(59, 'b'), x50(50, 'x'), y50(50, 'y'), z50(50, 'z');
  const std::string p60(60, 'p'), q59(59, 'q'), r100(100, 'r'), long130(130, 'l');
  std::string vietnamese120;
  for (int i = 0; i < 120; ++i) vietnamese120 += "à";
  struct Case {
    std::string text;
    std::vector<std::string> chunks;
  };
  const std::vector<Case> cases = {
      {"Hi! How are you? Fine. tail", {"Hi!", "How are you?", "Fine.", "tail"}},
      {std::string(300, 'w'), {std::string(120, 'w')}},
      {a70 + "," + b59, {a70, b59}},
      {x50 + ", " + y50 + ", " + z50, {x50 + ", " + y50, z50}},
      // A merged chunk that is not the last keeps its 121 characters; the last is cut to 120.
      {p60 + ";" + q59 + ":" + r100, {p60 + ", " + q59, r100}},
      {p60 + ",  " + q59, {(p60 + ", " + q59).substr(0, 120)}},
      // A single piece longer than the limit goes out whole when another piece follows.
      {long130 + "," + x50, {long130, x50}},
      {vietnamese120, {vietnamese120}},
      {std::string(130, ','), {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_speech_chunks(c.text), c.chunks) << c.text;
}

// Of 30 short sentences only the first 20 come out, one chunk each, in order.
TEST(SplitSpeechChunks, StopsTakingSentencesAtTwentyChunks) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "Sentence " + std::to_string(i) + ". ";
  const auto chunks = split_speech_chunks(text);
  ASSERT_EQ(chunks.size(), 20u);
  EXPECT_EQ(chunks.front(), "Sentence 1.");
  EXPECT_EQ(chunks.back(), "Sentence 20.");

  // The sentence that reaches the limit keeps all its chunks.
  std::string many = "";
  // After 19 one-chunk sentences comes a 302-character sentence. Its three 100-character pieces
  // cannot merge, since 100 + 2 + 100 exceeds 120. So the total comes to 22, and the following
  // "Never." is dropped.
  for (int i = 1; i <= 19; ++i) many += "S" + std::to_string(i) + ". ";
  many += std::string(100, 'a') + "," + std::string(100, 'b') + "," + std::string(100, 'c') +
          ". Never.";
  EXPECT_EQ(split_speech_chunks(many).size(), 22u);
}

}  // namespace
}  // namespace zanli
