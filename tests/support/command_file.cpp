/*
 * The .part file and the command file are both in tmp_dir, so the rename stays inside one folder;
 * a failed write skips the rename, and the wait polls until the command file is gone.
 */
#include "support/command_file.h"

#include <cstdio>

#include "files/files.h"
#include "support/wait.h"

namespace zanli::test {

bool send_command(const std::string& tmp_dir, const std::string& text,
                  std::chrono::milliseconds timeout) {
  const std::string command = tmp_dir + "/zanli_ai_cmd";
  const std::string part = command + ".part";
  if (!write_file(part, text) || std::rename(part.c_str(), command.c_str()) != 0) return false;
  return wait_until([&] { return !file_exists(command); }, timeout);
}

}  // namespace zanli::test
