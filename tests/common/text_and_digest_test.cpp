#include <gtest/gtest.h>

#include "digest/sha256.h"
#include "support/temp_dir.h"
#include "text/utf8.h"

namespace zanli {
namespace {

TEST(Utf8, TrimLowerAndValidity) {
  EXPECT_EQ(trim(" \t\n\xC2\xA0key\xE3\x80\x80 "), "key");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(to_lower("ÀBC Đ İ \xE2\x84\xAA"), "àbc đ i\xCC\x87 k");
  EXPECT_TRUE(is_valid_utf8("Tiếng Việt 🤖"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF0\x9F\xA4"));  // cut short
  EXPECT_EQ(last_char_length("ab🤖"), 4u);
  EXPECT_EQ(last_char_length("aé"), 2u);
}

TEST(Sha256, KnownDigestsAndComparison) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  test::TempDir dir;
  const std::string path = dir.write("f", std::string(200'000, 'z'));
  EXPECT_EQ(sha256_file_hex(path), sha256_hex(std::string(200'000, 'z')));
  EXPECT_FALSE(sha256_file_hex(dir.file("missing")));
  const std::string abc = sha256_hex("abc");
  EXPECT_TRUE(
      digest_matches(" BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD ", abc));
  EXPECT_FALSE(digest_matches("", abc));
  EXPECT_FALSE(digest_matches(abc.substr(1), abc));
}

}  // namespace
}  // namespace zanli
