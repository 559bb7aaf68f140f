/*
 * Pins the text helpers on multi-byte input: trimming, lower-casing, UTF-8 validity and the length
 * of the last character. It also checks the JSON nesting count that guards parsing, which ignores
 * brackets inside strings. Last come SHA-256 digests of strings and files, with the comparison of
 * a digest against an expected one.
 */
#include <gtest/gtest.h>

#include "digest/sha256.h"
#include "support/temp_dir.h"
#include "text/json_text.h"
#include "text/utf8.h"

namespace zanli {
namespace {

TEST(Utf8, TrimLowerAndValidity) {
  // trim strips the multi-byte characters around "key" as well as ASCII whitespace.
  EXPECT_EQ(trim(" \t\n\xC2\xA0key\xE3\x80\x80 "), "key");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(to_lower("ÀBC Đ İ \xE2\x84\xAA"), "àbc đ i\xCC\x87 k");
  EXPECT_TRUE(is_valid_utf8("Tiếng Việt 🤖"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF0\x9F\xA4"));  // cut short
  // last_char_length gives the byte length of the final UTF-8 character: 4 for the emoji, 2 for é.
  EXPECT_EQ(last_char_length("ab🤖"), 4u);
  EXPECT_EQ(last_char_length("aé"), 2u);
}

TEST(JsonNesting, CountsArraysAndObjectsOutsideStrings) {
  struct Case {
    std::string text;
    int deepest;  // within this depth, one less is too deep
  };
  const Case cases[] = {
      {"{}", 1},
      {R"({"a":[{"b":[]}]})", 4},
      {R"({"a":"[[[{{{"})", 1},
      {R"({"a":"quote \" [[[ \\","b":[1]})", 2},
      {R"(["\\",[["x"]]])", 3},
      {std::string(1000, '[') + std::string(1000, ']'), 1000},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(json_nesting_at_most(c.text, c.deepest)) << c.text.substr(0, 40);
    // Each row is exact: its own depth passes and one less fails.
    EXPECT_FALSE(json_nesting_at_most(c.text, c.deepest - 1)) << c.text.substr(0, 40);
  }
  EXPECT_TRUE(json_nesting_at_most("", 0));
  EXPECT_TRUE(json_nesting_at_most("\"{{{", 0));  // an unclosed string holds no nesting
}

TEST(Sha256, KnownDigestsAndComparison) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  test::TempDir dir;
  const std::string path = dir.write("f", std::string(200'000, 'z'));
  EXPECT_EQ(sha256_file_hex(path), sha256_hex(std::string(200'000, 'z')));
  EXPECT_FALSE(sha256_file_hex(dir.file("missing")));
  const std::string abc = sha256_hex("abc");
  // digest_matches ignores letter case and surrounding spaces; an empty or one-short digest does
  // not match.
  EXPECT_TRUE(
      digest_matches(" BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD ", abc));
  EXPECT_FALSE(digest_matches("", abc));
  EXPECT_FALSE(digest_matches(abc.substr(1), abc));
}

}  // namespace
}  // namespace zanli
