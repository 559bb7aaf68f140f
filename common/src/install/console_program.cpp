/*
 * Chooses what an update brings to this console from the kernel's machine name. That name gives a
 * width. The width gives the key ("32" or "64") looked up in the manifest's programs and the
 * program name written to bin. Without an entry, the manifest's main file is used only when it is
 * a ZIP archive or the console is 64-bit.
 */
#include "install/console_program.h"

#include <sys/utsname.h>

#include "install/install_steps.h"

namespace zanli {
namespace {

bool is_archive_url(std::string_view url) {
  return url.ends_with(".zip");
}

}  // namespace

ProgramWidth program_width_for_machine(std::string_view machine) {
  if (machine == "aarch64" || machine == "arm64" || machine.starts_with("armv8") ||
      machine == "x86_64") {
    return ProgramWidth::Bits64;
  }
  return ProgramWidth::Bits32;
}

ProgramWidth running_program_width() {
  utsname system{};
  // When uname fails, the console counts as 32-bit.
  if (::uname(&system) != 0) return ProgramWidth::Bits32;
  return program_width_for_machine(system.machine);
}

std::string_view width_key(ProgramWidth width) {
  return width == ProgramWidth::Bits64 ? "64" : "32";
}

std::string_view program_name_for(ProgramWidth width) {
  return width == ProgramWidth::Bits64 ? PROGRAM_64 : PROGRAM_32;
}

std::optional<UpdateFile> update_file_for(const OtaManifest& manifest, ProgramWidth width) {
  const auto own = manifest.programs.find(std::string(width_key(width)));
  if (own != manifest.programs.end()) {
    const ProgramDownload& program = own->second;
    return UpdateFile{program.download_url, program.size_mb, program.sha256, false,
                      std::string(program_name_for(width))};
  }
  const bool archive = is_archive_url(manifest.download_url);
  if (!archive && width != ProgramWidth::Bits64) return std::nullopt;
  return UpdateFile{manifest.download_url, manifest.size_mb, manifest.sha256, archive,
                    archive ? std::string() : std::string(PROGRAM_64)};
}

}  // namespace zanli
