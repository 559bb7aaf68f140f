#pragma once

#include <chrono>
#include <string>

namespace zanli::test {

// Puts a command for the app in tmp_dir/zanli_ai_cmd, written whole beside it and renamed into
// place (a frame reading a half-written file would drop it), and waits until the app has taken
// it, that is removed the file. False when the file could not be written or is still there
// after the timeout.
bool send_command(const std::string& tmp_dir, const std::string& text,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace zanli::test
