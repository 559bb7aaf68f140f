#pragma once

namespace zanli {

struct AppState;

// MENU is ignored during the app's first 2.5 s, so a MENU press that launched the app (or a
// bouncing button) cannot end it at once.
bool menu_guard_passed(const AppState& state);

// MENU on Chat: after the guard, prints the exit line, stops speech and ends the loop.
void exit_on_menu(AppState& state);
// MENU on Update: after the guard, ends the loop without a message.
void exit_from_update_screen(AppState& state);
// A on Update once installed: writes the restart marker for the launcher and ends the loop.
void restart_after_install(AppState& state);

// The loop's end: stops a recording and speech and prints the closing line. The caller then
// closes the frame surface.
void finish_run(AppState& state);

}  // namespace zanli
