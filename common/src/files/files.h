#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zanli {

std::optional<std::string> read_file(const std::string& path);
bool file_exists(const std::string& path);

// What read_small_file found.
enum class SmallFile { Read, Absent, Unusable };
// Reads a file only when it is a regular file of at most max_bytes, opened without blocking (a
// FIFO would hang the reader, a link to a device could be endless). Anything else is Unusable and
// text stays empty.
SmallFile read_small_file(const std::string& path, std::size_t max_bytes, std::string& text);

// Writes a temporary file beside the target, flushes it to the medium and renames it over the
// target, so readers see the old or the new content, never a mix. An existing file keeps its
// permission bits; a new one gets new_file_mode. Returns false (old file untouched) on failure.
bool write_file_atomically(const std::string& path, std::string_view content,
                           unsigned new_file_mode = 0600);
// The same, but the file always ends up with `mode` (a program must be executable the moment
// its name appears).
bool replace_file_atomically(const std::string& path, std::string_view content, unsigned mode);
// The first half of write_file_atomically: a new file beside path ("<path>.tmp-XXXXXX") with
// content and mode, flushed to the medium. Returns its name for the caller to rename, or
// nothing (and no file) when it could not be written.
std::optional<std::string> write_temp_file_beside(const std::string& path, std::string_view content,
                                                  unsigned mode);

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

// Plain write of a new file for markers in shared folders: whatever is at path is removed first
// and the file is created exclusively, so a planted link is never followed.
bool write_file(const std::string& path, std::string_view content);

}  // namespace zanli
