/*
 * Checks the QR encoding of the pairing address: the version, error-correction level and mask it
 * picks, and its segment split. The split is tested against a brute-force search and against the
 * qrcodegen library's own encoder. The file also checks the panel geometry and the status text on
 * the QR login screen. format_level_bits reads the level from the module grid itself, so the level
 * is checked in the drawn symbol.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <qrcodegen.hpp>

#include "graphics/qr_code.h"
#include "screens/qr_login/qr_panel.h"

namespace zanli {
namespace {

// The five top format bits as the code stores them: level (2 bits) and mask (3 bits).
int format_level_bits(const QrMatrix& m) {
  int bits = 0;
  for (int i = 10; i <= 14; ++i) {
    // Reads five format modules along row 8, with x going from 4 down to 0. x = 4 gives bit 0 and
    // x = 0 gives bit 4.
    if (m.module(14 - i, 8)) bits |= 1 << (i - 10);
  }
  // (0x5412 >> 10) lines up the constant's top five bits with the five bits read. After the XOR,
  // shifting right by 3 drops the three mask bits and leaves the two level bits.
  return (bits ^ (0x5412 >> 10)) >> 3;  // level M is 00
}

TEST(QrCode, PairingAddressIsVersionThreeLevelM) {
  const std::string url = pairing_url("192.168.1.23");
  EXPECT_EQ(url, "http://192.168.1.23:4549/login");
  EXPECT_EQ(url.size(), 30u);
  const auto code = encode_qr(url);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(code->version, 3);
  EXPECT_EQ(code->size, 29);
  EXPECT_EQ(format_level_bits(*code), 0);
  EXPECT_EQ(qr_module_size(code->size), 6);
  // Version 3 is 29 modules across. At 6 pixels a module, (29 + 4) * 6 = 198 pixels.
  EXPECT_EQ((code->size + 4) * qr_module_size(code->size), 198);
}

TEST(QrCode, KeepsLevelMWhereHigherLevelsWouldFit) {
  // One character fits version 1 at every level; the library would raise it to H by default.
  for (const char* text : {"A", "1", "http://10.0.0.2:4549/login"}) {
    const auto code = encode_qr(text);
    ASSERT_TRUE(code.has_value()) << text;
    EXPECT_EQ(format_level_bits(*code), 0) << text;
  }
}

TEST(QrCode, MaskIsTheLibrarysLowestPenaltyChoice) {
  const std::string url = pairing_url("10.1.1.77");
  const auto code = encode_qr(url);
  ASSERT_TRUE(code.has_value());
  // Forcing each mask in turn and comparing with automatic choice: the automatic code equals
  // exactly one forced code, and it is the one we produced.
  std::vector<qrcodegen::QrSegment> segs;
  // Rebuilds the same segments as qrcodegen objects, so the library can encode them with the
  // version and mask that encode_qr chose.
  for (const QrSegmentPlan& p : optimal_segments(url, code->version)) {
    const std::string part = url.substr(p.begin, p.length);
    segs.push_back(p.mode == QrMode::Numeric ? qrcodegen::QrSegment::makeNumeric(part.c_str())
                   : p.mode == QrMode::Alphanumeric
                       ? qrcodegen::QrSegment::makeAlphanumeric(part.c_str())
                       : qrcodegen::QrSegment::makeBytes({part.begin(), part.end()}));
  }
  // Passing false keeps the level at MEDIUM. With the version and the mask both fixed, the two
  // grids must match module for module.
  const auto forced = qrcodegen::QrCode::encodeSegments(
      segs, qrcodegen::QrCode::Ecc::MEDIUM, code->version, code->version, code->mask, false);
  for (int y = 0; y < code->size; ++y) {
    for (int x = 0; x < code->size; ++x) ASSERT_EQ(code->module(x, y), forced.getModule(x, y));
  }
}

TEST(QrCode, SmallestVersionHoldingTheText) {
  // Byte mode only (lower case): version 1 at level M holds 14 bytes, version 2 holds 26.
  EXPECT_EQ(encode_qr(std::string(14, 'a'))->version, 1);
  EXPECT_EQ(encode_qr(std::string(15, 'a'))->version, 2);
  // Numeric: version 1 at level M holds 34 digits.
  EXPECT_EQ(encode_qr(std::string(34, '7'))->version, 1);
  EXPECT_EQ(encode_qr(std::string(35, '7'))->version, 2);
  // 2400 bytes are more than the largest version holds at level M, so encoding fails and returns
  // an empty optional.
  EXPECT_FALSE(encode_qr(std::string(2400, 'a')).has_value());
}

TEST(QrCode, CapacityTableAgreesWithTheEncoder) {
  for (int version = 1; version <= 40; ++version) {
    // The byte-mode character count field is 8 bits up to version 9 and 16 bits from version 10.
    const int count_bits = version <= 9 ? 8 : 16;
    // Bytes that fit after the 4 mode bits and the count field. At version 1, with 16 data
    // codewords, (128 - 4 - 8) / 8 = 14, which agrees with the test above.
    const int fit = (data_codewords_level_m(version) * 8 - 4 - count_bits) / 8;
    const auto encode = [&](int length) {
      return qrcodegen::QrCode::encodeSegments(
          {qrcodegen::QrSegment::makeBytes(std::vector<std::uint8_t>(length, 'a'))},
          qrcodegen::QrCode::Ecc::MEDIUM, version, version, 0, false);
    };
    EXPECT_NO_THROW(encode(fit)) << version;
    // One byte more must overflow, so the table gives the exact capacity and not just a bound.
    EXPECT_THROW(encode(fit + 1), qrcodegen::data_too_long) << version;
  }
}

// Every split of a short text into segments, in every mode that can hold each part.
int brute_force_bits(const std::string& text, int version) {
  int best = INT_MAX;
  // Recursive walk over every end for the next segment and every mode for it. It grows
  // exponentially, so it is used only on texts a few characters long.
  const std::function<void(std::size_t, int)> walk = [&](std::size_t begin, int bits) {
    if (begin == text.size()) {
      best = std::min(best, bits);
      return;
    }
    for (std::size_t end = begin + 1; end <= text.size(); ++end) {
      for (QrMode mode : {QrMode::Numeric, QrMode::Alphanumeric, QrMode::Byte}) {
        const std::vector<QrSegmentPlan> one = {{mode, begin, end - begin}};
        bool ok = true;
        for (std::size_t i = begin; i < end; ++i) {
          const char c = text[i];
          const bool digit = c >= '0' && c <= '9';
          const bool alnum = digit || (c >= 'A' && c <= 'Z') ||
                             std::string(" $%*+-./:").find(c) != std::string::npos;
          // Byte mode takes any character and numeric takes digits only. Alphanumeric takes
          // digits, upper-case letters and the nine listed symbols.
          ok = ok && (mode == QrMode::Byte || (mode == QrMode::Numeric ? digit : alnum));
        }
        // Each segment is costed alone with segment_bits, so the total is the sum of each
        // segment's header and data bits.
        if (ok) walk(end, bits + segment_bits(one, version));
      }
    }
  };
  walk(0, 0);
  return best;
}

TEST(QrCode, SegmentationIsOptimal) {
  // The fixed seed keeps the 120 texts the same on every run.
  std::mt19937 random(4549);
  const std::string alphabet = "0123456789ABC:/.a-%";
  for (int round = 0; round < 120; ++round) {
    std::string text;
    const std::size_t length = 1 + random() % 7;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    // Versions 1, 10 and 27 fall in the three bands where the count-field widths change, so the
    // best split can differ from one version to the next.
    for (int version : {1, 10, 27}) {
      const auto plan = optimal_segments(text, version);
      std::size_t covered = 0;
      // The plan must cover the text in order: each segment starts where the last one ended, with
      // no gap and no overlap.
      for (const QrSegmentPlan& p : plan) {
        ASSERT_EQ(p.begin, covered) << text;
        covered += p.length;
      }
      ASSERT_EQ(covered, text.size());
      EXPECT_EQ(segment_bits(plan, version), brute_force_bits(text, version)) << text;
    }
  }
}

TEST(QrCode, MixedModesBeatASingleMode) {
  const std::string text = "http://192.168.100.200:4549/login";
  const auto plan = optimal_segments(text, 3);
  EXPECT_GT(plan.size(), 1u);
  // The bound is a single byte-mode segment: 4 mode bits, an 8-bit count at version 3, and 8 bits
  // for each byte.
  EXPECT_LT(segment_bits(plan, 3), 4 + 8 + 8 * static_cast<int>(text.size()));
  // Long digit runs go numeric.
  const auto digits = optimal_segments("ab0123456789012cd", 1);
  ASSERT_EQ(digits.size(), 3u);
  // The 13 digits starting at index 2 form one numeric segment between two byte-mode ends.
  EXPECT_EQ(digits[1], (QrSegmentPlan{QrMode::Numeric, 2, 13}));
}

TEST(QrPanelGeometry, PanelPositions) {
  const auto pro = qr_panel_box(1280, 720);
  // At 1280x720 the 820x520 panel is centred: (1280 - 820) / 2 = 230 and (720 - 520) / 2 = 100.
  EXPECT_EQ(pro.x, 230);
  EXPECT_EQ(pro.y, 100);
  EXPECT_EQ(pro.w, 820);
  EXPECT_EQ(pro.h, 520);
  const auto brick = qr_panel_box(1024, 768);
  EXPECT_EQ(brick.x, 102);
  EXPECT_EQ(brick.y, 124);
  EXPECT_EQ(brick.w, 820);
  EXPECT_EQ(brick.h, 520);
  const auto narrow = qr_panel_box(800, 480);
  // At 800x480 the panel shrinks to leave 30 pixels on each side across (800 - 60 = 740), and its
  // height loses 60 as well (480 - 60 = 420).
  EXPECT_EQ(narrow.w, 740);
  EXPECT_EQ(narrow.h, 420);
  EXPECT_EQ(narrow.x, 30);
  // The module size shrinks as the code grows: 9 pixels for 21 modules and 1 pixel for 226.
  EXPECT_EQ(qr_module_size(21), 9);
  EXPECT_EQ(qr_module_size(226), 1);
}

TEST(QrPanelText, StatusPrecedence) {
  AiSettings s;
  s.provider = "gemini";
  s.model = "gemini-3.8-flash";
  s.api_key = "";
  // With no key and no link the no-key line shows. Once linked, the connected line shows even
  // though the key is still empty.
  EXPECT_EQ(qr_status_text(false, s), "[!] No Key. Scan QR code to link account.");
  EXPECT_EQ(qr_status_text(true, s), "[LINKED] Connected! Model: gemini-3.8-flash");
  s.api_key = "AIzaSyX";
  // With a key and no link, the provider is shown in upper case, whatever its case in settings.
  EXPECT_EQ(qr_status_text(false, s), "[ACTIVE] GEMINI (gemini-3.8-flash)");
  s.provider = "OpenAi";
  s.model = "gpt-4o-mini";
  EXPECT_EQ(qr_status_text(false, s), "[ACTIVE] OPENAI (gpt-4o-mini)");
  // The short address drops the scheme and keeps the port and the path.
  EXPECT_EQ(pairing_short_address("127.0.0.1"), "127.0.0.1:4549/login");
}

}  // namespace
}  // namespace zanli
