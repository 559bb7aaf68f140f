#pragma once

namespace zanli {

class Graphics;

// The quick prompt presets: six rows, the selected one highlighted.
void draw_presets_panel(Graphics& graphics, unsigned preset_index);

}  // namespace zanli
