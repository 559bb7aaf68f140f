#pragma once

namespace zanli {

// Focus moves of the empty chat view: 0..2 are the starter cards, 3..5 the dock buttons.
unsigned starter_focus_up(unsigned focus);
unsigned starter_focus_down(unsigned focus);
unsigned starter_focus_left(unsigned focus);
unsigned starter_focus_right(unsigned focus);

}  // namespace zanli
