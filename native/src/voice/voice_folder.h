#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zanli {

// The app's private folder for the recording and the speech files, inside the temporary folder:
// made by mkdtemp (owner only), so that no other local user can plant a link at the names that
// the recorder, curl, ffmpeg and the shell open by path. Inside it the files keep their own
// names. It is made again when it has gone (or is no longer the owner's alone), and folders left
// by app processes that have ended are removed when one is made. Nothing when none can be made.
std::optional<std::string> voice_folder();

// The file of that name in the voice folder; empty when there is no folder.
std::string voice_file(std::string_view name);

}  // namespace zanli
