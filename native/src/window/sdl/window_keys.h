#pragma once

// What the PC's keys and a gamepad's controls mean as console buttons.

#include <SDL.h>

#include <array>
#include <optional>
#include <utility>

#include "device/button_code.h"

namespace zanli {

inline constexpr std::array<std::pair<SDL_Keycode, ButtonCode>, 19> KEY_BUTTONS = {{
    {SDLK_UP, ButtonCode::Up},
    {SDLK_DOWN, ButtonCode::Down},
    {SDLK_LEFT, ButtonCode::Left},
    {SDLK_RIGHT, ButtonCode::Right},
    {SDLK_RETURN, ButtonCode::A},
    {SDLK_ESCAPE, ButtonCode::B},
    {SDLK_BACKSPACE, ButtonCode::Backspace},
    {SDLK_SPACE, ButtonCode::Space},
    {SDLK_x, ButtonCode::X},
    {SDLK_y, ButtonCode::Y},
    {SDLK_q, ButtonCode::L1},
    {SDLK_w, ButtonCode::R1},
    {SDLK_1, ButtonCode::L2},
    {SDLK_2, ButtonCode::R2},
    {SDLK_TAB, ButtonCode::Select},
    {SDLK_s, ButtonCode::Start},
    {SDLK_m, ButtonCode::Menu},
    {SDLK_EQUALS, ButtonCode::VolumeUp},
    {SDLK_MINUS, ButtonCode::VolumeDown},
}};

// SDL names the face buttons by their place on an Xbox pad (A south, B east). The console's
// labels put A east and B south, and so does this table.
inline constexpr std::array<std::pair<SDL_GameControllerButton, ButtonCode>, 13>
    CONTROLLER_BUTTONS = {{
        {SDL_CONTROLLER_BUTTON_B, ButtonCode::A},  // east
        {SDL_CONTROLLER_BUTTON_A, ButtonCode::B},  // south
        {SDL_CONTROLLER_BUTTON_X, ButtonCode::X},  // west
        {SDL_CONTROLLER_BUTTON_Y, ButtonCode::Y},  // north
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, ButtonCode::L1},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, ButtonCode::R1},
        {SDL_CONTROLLER_BUTTON_BACK, ButtonCode::Select},
        {SDL_CONTROLLER_BUTTON_START, ButtonCode::Start},
        {SDL_CONTROLLER_BUTTON_GUIDE, ButtonCode::Menu},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, ButtonCode::Up},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, ButtonCode::Down},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, ButtonCode::Left},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, ButtonCode::Right},
    }};

// A trigger counts as pressed once it is past half of its travel (SDL reports 0..32767).
inline constexpr Sint16 TRIGGER_PRESSED_ABOVE = 16383;

std::optional<ButtonCode> button_for_key(SDL_Keycode key);
std::optional<ButtonCode> button_for_controller_button(int button);

// Whether each trigger of one gamepad is past half, so a trigger sends once per pull.
struct TriggerState {
  bool left_pulled = false;
  bool right_pulled = false;
};

// L2 or R2 when a trigger axis moves past half; nothing for other axes, for movement on the
// same side of half, or for a trigger released below it.
std::optional<ButtonCode> trigger_moved(TriggerState& triggers, int axis, Sint16 value);

}  // namespace zanli
