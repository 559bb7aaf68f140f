#pragma once

// The phone pairing panel: a QR code of the daemon's login page, the same address as text,
// instructions and a status box.

#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/painter.h"
#include "graphics/qr_code.h"
#include "graphics/theme.h"
#include "pixels/rect.h"
#include "settings/ai_settings.h"

namespace zanli {

inline constexpr int PAIRING_PORT = 4549;

// "http://{ip}:4549/login", and the same without the scheme for the address pill.
std::string pairing_url(std::string_view local_ip);
std::string pairing_short_address(std::string_view local_ip);

Rect qr_panel_box(std::int32_t screen_w, std::int32_t screen_h);
// The side of the square the code and its quiet zone fit in, in layout units.
inline constexpr int QR_AREA = 230;
// Pixels per module for a code `modules` wide (two-module quiet zone on each side) in a square
// of `area` pixels.
int qr_module_size(int modules, int area = QR_AREA);

struct QrPanelInputs {
  std::string_view local_ip;
  bool linked = false;
  const AiSettings* settings = nullptr;
  QrCodeCache* cache = nullptr;  // none: encode on every call
};

// The status line shown in the panel's box, by precedence: linked, no key, active.
std::string qr_status_text(bool linked, const AiSettings& settings);

void draw_qr_panel(const Painter& screen, const Theme& theme, const QrPanelInputs& inputs);

}  // namespace zanli
