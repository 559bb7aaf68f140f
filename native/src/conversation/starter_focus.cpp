#include "conversation/starter_focus.h"

namespace zanli {

unsigned starter_focus_up(unsigned focus) {
  if (focus >= 3) return 2;
  return focus == 0 ? 0 : focus - 1;
}

unsigned starter_focus_down(unsigned focus) {
  if (focus < 2) return focus + 1;
  return focus == 2 ? 4 : focus;
}

// Left and Right act only on the dock row; on the cards they do nothing.
unsigned starter_focus_left(unsigned focus) {
  return focus > 3 ? focus - 1 : focus;
}

unsigned starter_focus_right(unsigned focus) {
  return focus >= 3 && focus < 5 ? focus + 1 : focus;
}

}  // namespace zanli
