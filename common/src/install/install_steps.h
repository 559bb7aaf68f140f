#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "process/run_tool.h"

namespace zanli {

// The install steps both programs use to put a new build of the app in place. They are built so
// that a power cut at any moment leaves a program to start: new files reach the card before any
// old one is touched, every program is replaced by renaming its new file over the old one
// (never deleted first), and the previous program of each replaced name stays as "<name>.bak".
// launch.sh starts that backup when a program is missing, and puts it back when a newly
// installed program ("<name>.trial" beside it) keeps failing at start.

inline constexpr std::string_view PROGRAM_64 = "zanli-ai-native64";
inline constexpr std::string_view PROGRAM_32 = "zanli-ai-native32";
inline constexpr std::string_view PROGRAM_GENERIC = "zanli-ai-native";
inline constexpr std::string_view BACKUP_SUFFIX = ".bak";
inline constexpr std::string_view TRIAL_SUFFIX = ".trial";

// Tests stop an install at each step boundary through this hook (nullptr: none). It is called
// with the name of the step just done.
using InstallStepHook = void (*)(std::string_view step);
void set_install_step_hook(InstallStepHook hook);
void install_step(std::string_view step);

// Downloads url into path with curl: the caller's options, then "-o" path; the URL goes through
// curl's config, so a URL starting with "-" cannot become an option. run_options go to the
// process runner (a limit set on curl as it starts).
RunResult download_update(const std::string& url, const std::string& path,
                          std::vector<std::string> options, const RunOptions& run_options = {});

// Removes what an install killed midway left beside the programs in bin (temporary copies).
// Only call it while holding the InstallLock.
void remove_install_leftovers(const std::string& bin);

// Installs a downloaded, verified program file (inside bin) under its name `program`
// (zanli-ai-native64 or zanli-ai-native32, the one launch.sh starts on this console) and, as a
// copy, zanli-ai-native. The download is used up. False when the new programs could not be put in
// place with a backup of each old one and the trial of the started one (a full or read-only
// card): then every old program is still in place and the download is gone.
bool install_program_file(const std::string& bin, const std::string& download,
                          std::string_view program = PROGRAM_64);

// Puts an unpacked archive in place over the app folder: first every file of it is flushed,
// then each program of its bin folder replaces the one of the same name, then everything else
// is moved to its place. A program the archive does not bring stays as it is. False, with the
// app folder as it was, when the programs could not be replaced safely (as above).
bool install_unpacked_tree(const std::string& staging, const std::string& app);

}  // namespace zanli
