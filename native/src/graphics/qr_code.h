#pragma once

// QR codes: the shortest segmentation of a text, the smallest symbol holding it at level M,
// and a cache for a code drawn on many frames. The encoder behind it is qrcodegen.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zanli {

enum class QrMode { Numeric, Alphanumeric, Byte };

// One run of the text encoded in one mode: bytes [begin, begin + length).
struct QrSegmentPlan {
  QrMode mode = QrMode::Byte;
  std::size_t begin = 0;
  std::size_t length = 0;
  bool operator==(const QrSegmentPlan&) const = default;
};

// The split of `text` into numeric, alphanumeric and byte segments that gives the shortest bit
// stream for a symbol of `version` (the character count fields grow with the version).
std::vector<QrSegmentPlan> optimal_segments(std::string_view text, int version);
// Bits of the plan's segments: mode indicators, character counts and data.
int segment_bits(const std::vector<QrSegmentPlan>& plan, int version);
// Data codewords of a symbol of `version` at error correction level M.
int data_codewords_level_m(int version);

struct QrMatrix {
  int version = 0;
  int size = 0;  // modules per side
  int mask = 0;
  std::vector<bool> dark;  // row-major, size x size

  bool module(int column, int row) const {
    return dark[static_cast<std::size_t>(row * size + column)];
  }
};

// Level M exactly, the smallest version holding the optimal segments, the mask of lowest
// penalty. None when the text does not fit in any version.
std::optional<QrMatrix> encode_qr(std::string_view text);

// The last code encoded, so a panel shown for many frames encodes its address once.
struct QrCodeCache {
  std::string text;
  std::optional<QrMatrix> code;
  bool filled = false;
};
const std::optional<QrMatrix>& encode_qr_cached(std::string_view text, QrCodeCache& cache);

}  // namespace zanli
