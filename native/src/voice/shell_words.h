#pragma once

#include <string>
#include <string_view>

namespace zanli {

// A path for a shell script: unchanged when it holds only characters the shell takes
// literally (the console's own paths), otherwise single-quoted, so an overridden folder with
// spaces or quotes cannot change what the script does.
std::string shell_path(std::string_view path);

}  // namespace zanli
