#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ai_settings.h"

namespace zanli {

class Graphics;

// The phone pairing panel: a QR code of the daemon's login page, the same address as text,
// instructions and a status box. Sections: QR encoding, geometry, drawing.

inline constexpr int PAIRING_PORT = 4549;

// "http://{ip}:4549/login", and the same without the scheme for the address pill.
std::string pairing_url(std::string_view local_ip);
std::string pairing_short_address(std::string_view local_ip);

// ---- QR encoding ----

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

// ---- Geometry ----

struct QrPanelLayout {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};
QrPanelLayout qr_panel_layout(int screen_w, int screen_h);
// Pixels per module for a code `modules` wide (two-module quiet zone on each side).
int qr_module_size(int modules);

// ---- Drawing ----

struct QrPanelInputs {
  std::string_view local_ip;
  bool linked = false;
  const AiSettings* settings = nullptr;
  QrCodeCache* cache = nullptr;  // none: encode on every call
};

// The status line shown in the panel's box, by precedence: linked, no key, active.
std::string qr_status_text(bool linked, const AiSettings& settings);

void draw_qr_panel(Graphics& graphics, const QrPanelInputs& inputs);

}  // namespace zanli
