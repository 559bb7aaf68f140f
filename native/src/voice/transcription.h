#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "names/models.h"
#include "settings/ai_settings.h"
#include "voice/transcription_result.h"

namespace zanli {

// Shorter recordings hold no speech worth sending (a bare WAV header and a few samples).
inline constexpr std::size_t MIN_RECORDING_BYTES = 512;
inline constexpr std::string_view TRANSCRIBE_PROMPT =
    "Transcribe the spoken words in this audio accurately. Return only the transcription text, "
    "nothing else.";
inline constexpr std::string_view WHISPER_MODEL = "whisper-1";

inline constexpr std::string_view RECORDING_NOT_FOUND_MESSAGE =
    "Voice recording not found on disk. Press [SELECT] for Phone Voice Companion.";
inline constexpr std::string_view SILENT_RECORDING_MESSAGE =
    "Recording is silent (0 bytes). Microphone capture is muted by hardware. Scan Phone QR "
    "[SELECT] to talk into phone.";
inline constexpr std::string_view GEMINI_NETWORK_MESSAGE =
    "Network failed when contacting Gemini audio service.";
inline constexpr std::string_view NO_SPEECH_MESSAGE =
    "No clear speech recognized. Speak closer to the microphone, or scan Phone QR [SELECT] to "
    "talk.";
std::string no_voice_key_message();
// Gemini blocked the recording or stopped without text (promptFeedback.blockReason, finishReason).
std::string gemini_declined_message(std::string_view reason);

// The Gemini models dictation tries in turn: the chat's own model first when it is a Gemini
// model of a Gemini record, then the built-in audio chain.
std::vector<std::string> audio_model_chain(const AiSettings& settings);

// Which keys dictation can use: a Gemini key, an OpenAI key, both or neither.
struct TranscriptionKeys {
  std::optional<std::string> gemini;
  std::optional<std::string> openai;
};
TranscriptionKeys transcription_keys(const AiSettings& settings);

// Standard base64 with padding and no line breaks.
std::string base64_encode(std::string_view bytes);
// The generateContent body: compact, keys sorted, the whole recording inline.
std::string gemini_audio_body(std::string_view wav_bytes);

// The recording as text: Gemini's audio models in turn, then Whisper when an OpenAI key exists.
TranscriptionResult transcribe_recording(const AiSettings& settings, const std::string& wav_path);

}  // namespace zanli
