/*
 * Builds two fixed transcripts by value. Each is one user question followed by one assistant
 * answer, ready to put into a transcript. The answers' paragraphs and list items are separated by
 * embedded newlines.
 */
#include "conversation/fixed_conversations.h"

namespace zanli {

// Both entries give only role and content, so said_bytes keeps its default. Every call returns a
// fresh copy that callers may change.
std::vector<ChatMessage> demo_conversation() {
  return {
      {"user", "What are the top 3 hidden secrets in Super Mario Bros. 3 on the old NES?"},
      {"assistant",
       "Here are 3 top hidden secrets in Super Mario Bros. 3:\n\n"
       "1. Warp Whistles: three hidden whistles let you skip whole worlds. Get the first one by "
       "crouching on the white block in World 1-3 until you drop behind the scenery.\n"
       "2. Kuribo's Shoe: only in World 5-3 can Mario hop into a Goomba's giant boot and stomp on "
       "spiky enemies that would hurt him otherwise.\n"
       "3. Treasure Ship: finish World 1 with a coin count that is a multiple of 11 and matching "
       "tens digits to summon a ship full of goodies."},
  };
}

// The answer's list markers are multibyte UTF-8 characters written as hex escapes inside the
// literal.
std::vector<ChatMessage> mock_conversation() {
  return {
      {"user", "Explain quantum computing simply like I'm 5 years old."},
      {"assistant",
       "Imagine a magic coin spinning in the air!\n\n"
       "\xE2\x80\xA2 A normal computer is like a coin lying flat: it is heads or tails, one at a "
       "time.\n"
       "\xE2\x80\xA2 A quantum computer's coin can be heads and tails at the same time while it "
       "spins, so it tries many answers together.\n"
       "\xE2\x80\xA2 When you finally look, it lands on one side, and clever tricks make the right "
       "answer most probable."},
  };
}

}  // namespace zanli
