#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zanli {

std::optional<std::string> read_file(const std::string& path);
bool file_exists(const std::string& path);

// Writes a temporary file beside the target, flushes it to the medium and renames it over the
// target, so readers see the old or the new content, never a mix. An existing file keeps its
// permission bits; a new one gets new_file_mode. Returns false (old file untouched) on failure.
bool write_file_atomically(const std::string& path, std::string_view content,
                           unsigned new_file_mode = 0600);
// The same, but the file always ends up with `mode` (a program must be executable the moment
// its name appears).
bool replace_file_atomically(const std::string& path, std::string_view content, unsigned mode);

// Forces a file's content, or a folder's entries, to the medium. False when it could not.
bool flush_path(const std::string& path);

// Makes a rename onto path durable: the file itself, then its folder. On FAT a file's folder
// entry (start and length) is written with the file's own metadata, so after a rename over an
// existing name a flush of the folder alone can leave the name pointing at the old, freed data.
void flush_renamed(const std::string& path);

// Removes the temporary files write_file_atomically leaves beside path when its process is
// killed mid-write (they may hold a whole copy of the file). Only files older than min_age go:
// a younger one may be another process's save in progress.
void remove_stale_temp_files(const std::string& path, std::chrono::seconds min_age);

// Plain write (create or truncate), for markers and scratch files.
bool write_file(const std::string& path, std::string_view content);

}  // namespace zanli
