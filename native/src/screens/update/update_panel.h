#pragma once

// The Update screen: a panel over the whole frame showing the installed version and the update
// state. Called by the frame's draw step while screen == Screen::Update; it draws its own
// backdrop, panel and outline, so nothing needs to be drawn before it. Buttons: see
// update_buttons.h (handle_update_button).

#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/painter.h"
#include "graphics/theme.h"
#include "pixels/rect.h"
#include "state/update_state.h"

namespace zanli {

// Centred, at most 840 x 520, 30 pixels from the edges on smaller screens.
Rect update_panel_box(std::int32_t screen_w, std::int32_t screen_h);

// "update.zanli-ai.com" from "https://update.zanli-ai.com:443/ota/zanli-ai.json".
std::string url_host(std::string_view url);

// "🚀  NEW UPDATE AVAILABLE: v1.3.0  (12.5 MB)"
std::string available_heading(const OtaManifest& manifest);

// Draws the screen for this state on the whole surface.
void draw_update_panel(const Painter& screen, const Theme& theme, const UpdateState& state);

}  // namespace zanli
