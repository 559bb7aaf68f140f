/*
 * Maps a theme setting to a reference to one of the two constant themes.
 */
#include "graphics/theme.h"

namespace zanli {

const Theme& choose_theme(std::string_view theme_setting) {
  constexpr std::string_view light = "light";
  if (theme_setting.size() != light.size()) return DARK_THEME;
  for (std::size_t i = 0; i < light.size(); ++i) {
    char c = theme_setting[i];
    // Only ASCII capitals fold; any other byte must match exactly.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != light[i]) return DARK_THEME;
  }
  return LIGHT_THEME;
}

}  // namespace zanli
