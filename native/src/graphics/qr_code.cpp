// QR encoding: optimal segmentation, version choice, the qrcodegen call.
#include "graphics/qr_code.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <stdexcept>

#include <qrcodegen.hpp>

namespace zanli {

namespace {

constexpr int MAX_VERSION = 40;

// Data codewords at level M, versions 1..40 (ISO/IEC 18004, table 7).
constexpr std::array<int, MAX_VERSION> DATA_CODEWORDS_M = {
    16,   28,   44,   64,   86,   108,  124,  154,  182,  216,  254,  290,  334,  365,
    415,  453,  507,  563,  627,  669,  714,  782,  860,  914,  1000, 1062, 1128, 1193,
    1267, 1373, 1455, 1541, 1631, 1725, 1812, 1914, 1992, 2102, 2216, 2334};

constexpr int MODE_INDICATOR_BITS = 4;

int count_bits(QrMode mode, int version) {
  const int range = version <= 9 ? 0 : version <= 26 ? 1 : 2;
  static constexpr int numeric[] = {10, 12, 14};
  static constexpr int alphanumeric[] = {9, 11, 13};
  static constexpr int byte[] = {8, 16, 16};
  switch (mode) {
    case QrMode::Numeric:
      return numeric[range];
    case QrMode::Alphanumeric:
      return alphanumeric[range];
    case QrMode::Byte:
      break;
  }
  return byte[range];
}

int data_bits(QrMode mode, int length) {
  switch (mode) {
    case QrMode::Numeric:
      return 10 * (length / 3) + (length % 3 == 2 ? 7 : length % 3 == 1 ? 4 : 0);
    case QrMode::Alphanumeric:
      return 11 * (length / 2) + 6 * (length % 2);
    case QrMode::Byte:
      break;
  }
  return 8 * length;
}

bool is_numeric_char(char c) {
  return c >= '0' && c <= '9';
}

bool is_alphanumeric_char(char c) {
  constexpr std::string_view extra = " $%*+-./:";
  return is_numeric_char(c) || (c >= 'A' && c <= 'Z') || extra.find(c) != std::string_view::npos;
}

bool encodable(QrMode mode, char c) {
  switch (mode) {
    case QrMode::Numeric:
      return is_numeric_char(c);
    case QrMode::Alphanumeric:
      return is_alphanumeric_char(c);
    case QrMode::Byte:
      break;
  }
  return true;
}

int segment_cost(QrMode mode, int length, int version) {
  return MODE_INDICATOR_BITS + count_bits(mode, version) + data_bits(mode, length);
}

qrcodegen::QrSegment make_segment(std::string_view text, const QrSegmentPlan& plan) {
  const std::string part(text.substr(plan.begin, plan.length));
  switch (plan.mode) {
    case QrMode::Numeric:
      return qrcodegen::QrSegment::makeNumeric(part.c_str());
    case QrMode::Alphanumeric:
      return qrcodegen::QrSegment::makeAlphanumeric(part.c_str());
    case QrMode::Byte:
      break;
  }
  return qrcodegen::QrSegment::makeBytes(std::vector<std::uint8_t>(part.begin(), part.end()));
}

}  // namespace

int data_codewords_level_m(int version) {
  return DATA_CODEWORDS_M.at(static_cast<std::size_t>(version - 1));
}

int segment_bits(const std::vector<QrSegmentPlan>& plan, int version) {
  int bits = 0;
  for (const QrSegmentPlan& segment : plan) {
    bits += segment_cost(segment.mode, static_cast<int>(segment.length), version);
  }
  return bits;
}

// Exact shortest split: best[j] is the fewest bits for the first j bytes, over every last
// segment [i, j) in every mode that can hold it. Segments never exceed their count field.
// Ties keep the earliest start and the first mode in the order numeric, alphanumeric, byte,
// so the result is deterministic.
std::vector<QrSegmentPlan> optimal_segments(std::string_view text, int version) {
  const std::size_t n = text.size();
  if (n == 0) return {};
  constexpr std::array<QrMode, 3> modes = {QrMode::Numeric, QrMode::Alphanumeric, QrMode::Byte};
  std::vector<long> best(n + 1, LONG_MAX);
  std::vector<QrSegmentPlan> last(n + 1);
  best[0] = 0;
  for (std::size_t j = 1; j <= n; ++j) {
    for (const QrMode mode : modes) {
      const std::size_t max_length = (std::size_t{1} << count_bits(mode, version)) - 1;
      // Walk the segment start back from j while every byte stays encodable in this mode.
      for (std::size_t i = j; i-- > 0;) {
        if (!encodable(mode, text[i]) || j - i > max_length) break;
        if (best[i] == LONG_MAX) continue;
        const long cost = best[i] + segment_cost(mode, static_cast<int>(j - i), version);
        if (cost < best[j] || (cost == best[j] && i < last[j].begin)) {
          best[j] = cost;
          last[j] = {mode, i, j - i};
        }
      }
    }
  }
  std::vector<QrSegmentPlan> plan;
  for (std::size_t end = n; end > 0; end = last[end].begin) plan.push_back(last[end]);
  std::reverse(plan.begin(), plan.end());
  return plan;
}

std::optional<QrMatrix> encode_qr(std::string_view text) {
  // The best split changes only where the count fields grow (versions 10 and 27).
  std::vector<QrSegmentPlan> plan;
  for (int version = 1; version <= MAX_VERSION; ++version) {
    if (version == 1 || version == 10 || version == 27) plan = optimal_segments(text, version);
    if (segment_bits(plan, version) > data_codewords_level_m(version) * 8) continue;
    std::vector<qrcodegen::QrSegment> segments;
    segments.reserve(plan.size());
    for (const QrSegmentPlan& segment : plan) segments.push_back(make_segment(text, segment));
    try {
      // boostEcl = false: the encoder would otherwise raise the level when the data fits.
      const qrcodegen::QrCode code = qrcodegen::QrCode::encodeSegments(
          segments, qrcodegen::QrCode::Ecc::MEDIUM, version, version, -1, false);
      QrMatrix matrix;
      matrix.version = version;
      matrix.size = code.getSize();
      matrix.mask = code.getMask();
      matrix.dark.resize(static_cast<std::size_t>(matrix.size * matrix.size));
      for (int row = 0; row < matrix.size; ++row) {
        for (int column = 0; column < matrix.size; ++column) {
          matrix.dark[static_cast<std::size_t>(row * matrix.size + column)] =
              code.getModule(column, row);
        }
      }
      return matrix;
    } catch (const std::exception&) {
      return std::nullopt;  // the library disagrees about capacity: draw no code
    }
  }
  return std::nullopt;
}

const std::optional<QrMatrix>& encode_qr_cached(std::string_view text, QrCodeCache& cache) {
  if (!cache.filled || cache.text != text) {
    cache.text = std::string(text);
    cache.code = encode_qr(text);
    cache.filled = true;
  }
  return cache.code;
}

}  // namespace zanli
