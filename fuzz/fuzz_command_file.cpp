// Command file text of any bytes: a command or none, never a crash; "ask:" keeps its text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "commands/command_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto command = zanli::parse_command(text);
  if (command && command->kind == zanli::Command::Kind::Ask &&
      text.find(command->prompt) == std::string_view::npos) {
    std::abort();
  }
  return 0;
}
