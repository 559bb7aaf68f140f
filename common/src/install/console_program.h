#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "manifest/ota_manifest.h"

namespace zanli {

// Which of the app's programs this console runs, and so which one an update must bring.
// launch.sh starts zanli-ai-native64 under a 64-bit ARM kernel ("uname -m" aarch64, arm64 or
// armv8*) and zanli-ai-native32 under any other; a 64-bit ARM processor may well run a 32-bit
// kernel, so the kernel decides, not the build.
enum class ProgramWidth { Bits32, Bits64 };

// launch.sh's rule for a kernel's machine name. A PC's 64-bit kernel (x86_64), where the app
// runs only as a desktop preview or in tests, counts as 64-bit.
ProgramWidth program_width_for_machine(std::string_view machine);
// The rule applied to the running kernel.
ProgramWidth running_program_width();

std::string_view width_key(ProgramWidth width);         // "32", "64"
std::string_view program_name_for(ProgramWidth width);  // zanli-ai-native32, zanli-ai-native64

// What an update brings to a console of one width.
struct UpdateFile {
  std::string download_url;
  float size_mb = 0.0f;
  std::optional<std::string> sha256;
  bool archive = false;      // a ZIP archive of the app folder, for every width
  std::string program_name;  // the single program's name in bin; empty for an archive

  bool operator==(const UpdateFile&) const = default;
};

// The manifest's program for this width ("programs"), else its main file when that serves this
// width: an archive serves both, a single program file is the 64-bit one. None when the release
// has nothing this console would start, so the update is not offered there.
std::optional<UpdateFile> update_file_for(const OtaManifest& manifest, ProgramWidth width);

}  // namespace zanli
