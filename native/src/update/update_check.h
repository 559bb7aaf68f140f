#pragma once

#include <string_view>

#include "install/console_program.h"
#include "update/update_results.h"

namespace zanli {

inline constexpr std::string_view UPDATE_UNREACHABLE_MESSAGE =
    "Update server unreachable. Please check your Wi-Fi connection.";
inline constexpr std::string_view INVALID_MANIFEST_MESSAGE =
    "Invalid update manifest received from server";

// Fetches the manifest from the update server (update_manifest_url()), or from the companion
// daemon (local_manifest_url()) when the server gives nothing, and compares its version with
// APP_VERSION. A newer release with no program for this console's width (update_file_for) is
// not offered. Blocks for up to 12 + 6 seconds of transfers; run it on a job thread.
UpdateCheckResult check_for_update(ProgramWidth width = running_program_width());

}  // namespace zanli
