#pragma once

#include <array>
#include <string_view>

namespace zanli {

// The Presets screen's quick prompts: each prompt is a prefix the user completes on the keyboard.
struct QuickPreset {
  std::string_view label;
  std::string_view prompt;
};

inline constexpr std::array<QuickPreset, 6> QUICK_PRESETS = {{
    {"[GAME] Game Cheats & Tips", "Give me pro tips, hidden cheats, and boss tactics for "},
    {"[ELI5] Explain Like I'm 5",
     "Explain this concept like I'm 5 years old using a fun analogy: "},
    {"[TRANS] Translate to Vietnamese", "Translate the following text accurately to Vietnamese: "},
    {"[CODE] Linux & Code Fix", "Explain how to fix this Linux / programming problem concisely: "},
    {"[RPG] Retro RPG Adventure",
     "You are the Dungeon Master for a classic 16-bit RPG. Start my adventure:"},
    {"[TLDR] 3-Bullet Summary",
     "Summarize the key takeaways of this text in 3 punchy bullet points: "},
}};

enum class StarterIcon { Pin, Book, Turn };

// The empty chat view's starter cards; each fills the keyboard with a preset's prompt.
struct StarterCard {
  StarterIcon icon;
  std::string_view title;
  std::string_view prompt;
};

inline constexpr std::array<StarterCard, 3> STARTER_CARDS = {{
    {StarterIcon::Pin, "Game pro tips, hidden cheats, and boss tactics", QUICK_PRESETS[0].prompt},
    {StarterIcon::Book, "Explain complex concepts like I'm 5 years old", QUICK_PRESETS[1].prompt},
    {StarterIcon::Turn, "Translate text or code accurately to Vietnamese", QUICK_PRESETS[2].prompt},
}};

}  // namespace zanli
