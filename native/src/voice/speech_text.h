#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zanli {

// Chunk sizes of the speech service, in characters (Unicode scalar values).
inline constexpr std::size_t MAX_CHUNK_CHARS = 120;
inline constexpr std::size_t MAX_SPEECH_CHUNKS = 20;
// The lower-case Vietnamese letters that make "auto" pick Vietnamese.
inline constexpr std::u32string_view VIETNAMESE_LETTERS =
    U"àáảãạăằắẳẵặâầấẩẫậđèéẻẽẹêềếểễệìíỉĩịòóỏõọôồốổỗộơờớởỡợùúủũụưừứửữựỳýỷỹỵ";

// Said once in place of an answer's code blocks and displayed formulas.
inline constexpr std::string_view CODE_OMITTED = "code omitted";

// The answer's markdown reduced to plain words for speech: every markup character, heading,
// rule, link target, web address and emoji removed; code blocks said as CODE_OMITTED once;
// table cells read in order; white space collapsed.
std::string clean_for_speech(std::string_view text);
// voice_lang unless it is empty or "auto"; then "vi" or "en" by the letters of the text.
std::string pick_speech_language(std::string_view cleaned, std::string_view voice_lang);
// Sentences, long ones cut at commas, colons and semicolons; stops taking sentences once
// MAX_SPEECH_CHUNKS chunks exist.
std::vector<std::string> split_speech_chunks(std::string_view cleaned);

}  // namespace zanli
