#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/shared_files.h"
#include "install/console_program.h"
#include "install/install_lock.h"
#include "manifest/ota_manifest.h"
#include "update/update_results.h"

namespace zanli {

inline constexpr std::uintmax_t MIN_UPDATE_BYTES = 200000;
inline constexpr std::string_view INSTALLED_MESSAGE = "Update installed successfully!";
inline constexpr std::string_view NO_CHECKSUM_MESSAGE = "Update has no checksum; not installed";
inline constexpr std::string_view NO_PROGRAM_MESSAGE = "Update has no program for this console";
// The card took the download but not the backup of the old program or the new one's trial
// marker (full or read-only): the installed app stays as it was.
inline constexpr std::string_view NOT_WRITTEN_MESSAGE =
    "Card full or read-only; update not installed";
inline constexpr std::string_view CORRUPT_DOWNLOAD_MESSAGE =
    "Downloaded update file is too small or corrupted";

// The app folder: app_dir() when it exists, else two levels above the running program (which
// lives in <app>/bin), else app_dir() again.
std::string resolve_app_dir();

// Downloads the manifest's file for this console (update_file_for: the program of its width,
// or the archive), checks its size and SHA-256, and puts it in place: an archive is unpacked
// over the app folder, a single program installed under its name in bin and as
// bin/zanli-ai-native. A release with nothing for this width fails with NO_PROGRAM_MESSAGE. Then
// the permissions, version.json and the restart marker. A download without a matching digest is
// never installed. Only one install runs at a time, the daemon's included (a second gets
// INSTALL_BUSY_MESSAGE).
// Blocks for up to 120 s of download plus the file work; run it on a job thread.
InstallResult install_update(const OtaManifest& manifest,
                             ProgramWidth width = running_program_width());

}  // namespace zanli
