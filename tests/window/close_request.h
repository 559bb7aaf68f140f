#pragma once

#include <string>

namespace zanli::test {

// Asks a window to close the way a window manager's close button does: a WM_DELETE_WINDOW
// client message (xdotool has no command for it). Kept apart from the tests because Xlib's
// macros clash with GoogleTest's names.
bool request_window_close(const std::string& display_name, unsigned long window);

}  // namespace zanli::test
