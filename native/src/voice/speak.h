#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "voice/speech_control.h"

namespace zanli {

// Chunk downloads this small are the service's error pages, not speech.
inline constexpr std::size_t MIN_CHUNK_FILE_BYTES = 501;
// A chunk of at most 120 characters is a few seconds of MP3, tens of kilobytes. A download past
// this is stopped and thrown away, so that a broken or hostile service cannot fill the RAM-backed
// temporary folder.
inline constexpr std::uint64_t MAX_CHUNK_FILE_BYTES = 1024 * 1024;

// BLUETOOTH_ADDRESS_FILE: the connected headset's address, written by the firmware.
std::string bluetooth_address_file();

// Reads the answer (or a part of it) aloud: cleans and chunks it, downloads one MP3 per chunk,
// joins and converts them, and plays the result on a Bluetooth headset or the speaker. Sets
// speaking_flag while it runs. `ticket` was taken when the run loop started the job (after its
// stop_speech); the job goes on only while its generation is current and never touches the flag
// once stale. Jobs prepare their audio at once, each in files of its own, and play in the order
// of their places, so the next part is ready when the one before ends.
void speak_text(const std::string& text, const std::string& voice_lang, SpeechControl& control,
                const SpeechTicket& ticket);

}  // namespace zanli
