/*
 * Table tests of manifest reading and of the version rule. parse_manifest must take either an
 * object with the six named fields in any order or an array of four to six values. It leaves a
 * missing size at 0 and a missing or null digest empty, and it refuses trailing text, duplicate
 * known keys and wrong types. is_newer_version compares a manifest version with the current one,
 * 1.2.3 going by the cases, through the number lists that version_numbers makes.
 */
#include <gtest/gtest.h>

#include <string>

#include "manifest/parse_manifest.h"
#include "manifest/version_rule.h"

namespace zanli {
namespace {

const char* const kFull =
    R"({"version":"1.3.0","name":"Spring","changelog":"- faster\n- smaller",)"
    R"("download_url":"https://u.example/z.zip","size_mb":12.5,"sha256":"AB12"})";

TEST(ParseManifest, ReadsAllSixFields) {
  auto m = parse_manifest(kFull);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->version, "1.3.0");
  EXPECT_EQ(m->name, "Spring");
  EXPECT_EQ(m->changelog, "- faster\n- smaller");
  EXPECT_EQ(m->download_url, "https://u.example/z.zip");
  EXPECT_FLOAT_EQ(m->size_mb, 12.5f);
  EXPECT_EQ(m->sha256, "AB12");
}

// Expected size and digest per case; version and download_url are the same in every case.
struct ValidCase {
  const char* name;
  std::string text;
  float size_mb;
  std::optional<std::string> sha256;
};

// gtest names and prints each parameter by its case name instead of dumping its bytes.
void PrintTo(const ValidCase& c, std::ostream* out) {
  *out << c.name;
}

class ValidManifests : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidManifests, Parse) {
  const auto& c = GetParam();
  auto m = parse_manifest(c.text);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->version, "1.2.4");
  EXPECT_EQ(m->download_url, "u");
  EXPECT_FLOAT_EQ(m->size_mb, c.size_mb);
  EXPECT_EQ(m->sha256, c.sha256);
}

// The four required fields without braces, so each case appends its own members and closing brace.
const std::string kBase = R"("version":"1.2.4","name":"n","changelog":"c","download_url":"u")";

INSTANTIATE_TEST_SUITE_P(
    Table, ValidManifests,
    testing::Values(
        ValidCase{"no_size_no_digest", "{" + kBase + "}", 0.0f, std::nullopt},
        ValidCase{"null_digest", "{" + kBase + R"(,"sha256":null})", 0.0f, std::nullopt},
        ValidCase{"integer_size", "{" + kBase + R"(,"size_mb":12})", 12.0f, std::nullopt},
        ValidCase{"float_size_rounded_to_32_bits", "{" + kBase + R"(,"size_mb":0.1})", 0.1f,
                  std::nullopt},
        ValidCase{"keys_in_any_order",
                  R"({"sha256":"ff","download_url":"u","changelog":"c","name":"n",)"
                  R"("size_mb":1.5,"version":"1.2.4"})",
                  1.5f, "ff"},
        ValidCase{
            "unknown_keys_ignored_whatever_value",
            "{" + kBase + R"(,"x":null,"y":[1,{"version":2}],"z":{"a":{"a":1,"a":2}},"x":true})",
            0.0f, std::nullopt},
        ValidCase{"surrounding_whitespace", " \n\t{" + kBase + "}\r\n ", 0.0f, std::nullopt},
        ValidCase{"array_form_four", R"(["1.2.4","n","c","u"])", 0.0f, std::nullopt},
        ValidCase{"array_form_five", R"(["1.2.4","n","c","u",3])", 3.0f, std::nullopt},
        ValidCase{"array_form_six", R"(["1.2.4","n","c","u",3,"ab"])", 3.0f, "ab"},
        ValidCase{"array_form_null_digest", R"(["1.2.4","n","c","u",3,null])", 3.0f, std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct InvalidCase {
  const char* name;
  std::string text;
};

void PrintTo(const InvalidCase& c, std::ostream* out) {
  *out << c.name;
}

class InvalidManifests : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidManifests, Rejected) {
  auto m = parse_manifest(GetParam().text);
  EXPECT_FALSE(m.ok());
}

// Null is refused for the size in both object and array form, though it is accepted for the
// digest; 1e400 is past the double range and is refused too.
INSTANTIATE_TEST_SUITE_P(
    Table, InvalidManifests,
    testing::Values(
        InvalidCase{"empty", ""}, InvalidCase{"html_page", "<html><body>502</body></html>"},
        InvalidCase{"trailing_content", "{" + kBase + "} x"},
        InvalidCase{"two_objects", "{" + kBase + "}{}"},
        InvalidCase{"top_level_string", R"("1.2.4")"},
        InvalidCase{"missing_version", R"({"name":"n","changelog":"c","download_url":"u"})"},
        InvalidCase{"missing_download_url", R"({"version":"1","name":"n","changelog":"c"})"},
        InvalidCase{"duplicate_version", "{" + kBase + R"(,"version":"9"})"},
        InvalidCase{"duplicate_sha256_even_null", "{" + kBase + R"(,"sha256":null,"sha256":"a"})"},
        InvalidCase{"size_as_string", "{" + kBase + R"(,"size_mb":"12"})"},
        InvalidCase{"size_null", "{" + kBase + R"(,"size_mb":null})"},
        InvalidCase{"version_null",
                    R"({"version":null,"name":"n","changelog":"c","download_url":"u"})"},
        InvalidCase{"version_number",
                    R"({"version":1.3,"name":"n","changelog":"c","download_url":"u"})"},
        InvalidCase{"changelog_array",
                    R"({"version":"1","name":"n","changelog":["a"],"download_url":"u"})"},
        InvalidCase{"digest_number", "{" + kBase + R"(,"sha256":5})"},
        InvalidCase{"digest_object", "{" + kBase + R"(,"sha256":{}})"},
        InvalidCase{"size_out_of_range", "{" + kBase + R"(,"size_mb":1e400})"},
        InvalidCase{"array_too_short", R"(["1.2.4","n","c"])"},
        InvalidCase{"array_too_long", R"(["1.2.4","n","c","u",1,"ab","extra"])"},
        InvalidCase{"array_wrong_type", R"(["1.2.4","n","c",4])"},
        InvalidCase{"array_null_size", R"(["1.2.4","n","c","u",null])"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct VersionCase {
  const char* manifest_version;
  bool newer;
};

// The test's name: the version as written (a pointer printed as bytes would change every run).
void PrintTo(const VersionCase& c, std::ostream* out) {
  const std::string version = c.manifest_version;
  *out << (version.empty() ? "(empty)" : version) << (c.newer ? " newer" : " not newer");
}

class VersionRule : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionRule, AgainstCurrent) {
  EXPECT_EQ(is_newer_version(GetParam().manifest_version), GetParam().newer)
      << GetParam().manifest_version;
}

INSTANTIATE_TEST_SUITE_P(
    Table, VersionRule,
    testing::Values(VersionCase{"1.2.4", true}, VersionCase{"1.3", true}, VersionCase{"2", true},
                    VersionCase{"1.2.3.0", true}, VersionCase{"1.2.10", true},
                    VersionCase{"vv1.2.4", true},
                    VersionCase{"V1.3", true},  // "V1" is unreadable and left out: 3 beats 1

                    VersionCase{"+1.2.4", true}, VersionCase{"1.2.3", false},
                    VersionCase{"v1.2.3", false}, VersionCase{"1.2", false},
                    VersionCase{"1.2.2.9", false}, VersionCase{"V1", false}, VersionCase{"", false},
                    VersionCase{"beta", false}, VersionCase{"1.2.3-beta", false},
                    VersionCase{"1.2.-4", false}, VersionCase{"1.2.4294967296", false}));

// Pieces split on dots. Empty pieces, a lone "+", pieces with text after the digits and a
// capital-V piece drop out. Leading lower-case v's and a leading + are skipped, leading zeros are
// read, and the uint32 maximum still fits.
TEST(VersionNumbers, UnreadablePiecesAreLeftOut) {
  using V = std::vector<std::uint32_t>;
  EXPECT_EQ(version_numbers("1.2.3-beta"), (V{1, 2}));
  EXPECT_EQ(version_numbers("1..4"), (V{1, 4}));
  EXPECT_EQ(version_numbers("vv1.2"), (V{1, 2}));
  EXPECT_EQ(version_numbers("V1.3"), (V{3}));
  EXPECT_EQ(version_numbers("007.+8.4294967295"), (V{7, 8, 4294967295u}));
  EXPECT_EQ(version_numbers("1.+.2"), (V{1, 2}));
}

}  // namespace
}  // namespace zanli
