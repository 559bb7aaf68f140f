#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "process/curl_call.h"

// Bounds on everything the two programs fetch from a server. A reply is read into memory only
// up to a cap, and a file is written only up to a limit, so a broken or hostile server costs at
// most that much, whatever it sends.
namespace zanli {

// An update manifest is a few hundred bytes.
inline constexpr std::size_t MAX_MANIFEST_BYTES = 64 * 1024;
// A download whose manifest names no size.
inline constexpr std::uint64_t MAX_UNSIZED_DOWNLOAD_BYTES = 64ull * 1024 * 1024;

// The most a program download may write: the stated size in MiB plus 1 MiB of slack, or
// MAX_UNSIZED_DOWNLOAD_BYTES when no size is stated.
std::uint64_t download_limit_bytes(std::optional<double> size_mb);

// Options of every update fetch: from an https server, no redirect to plain http, where anyone
// on the way could swap the answer.
std::vector<std::string> redirect_options(std::string_view url);

enum class ManifestFetchFailure {
  Unreachable,  // curl failed, could not start, or the server sent nothing
  TooLong,      // more than MAX_MANIFEST_BYTES: stopped, nothing kept
};
// GET of an update manifest, redirects followed (never from https to http), the answer kept only
// up to MAX_MANIFEST_BYTES.
Result<std::string, ManifestFetchFailure> fetch_manifest_text(const std::string& url,
                                                              const CurlLimits& limits);

struct DownloadOutcome {
  RunResult run;
  // Stopped at the size limit (curl's --max-filesize or the kernel's file size limit).
  bool too_large = false;
  bool ok() const { return run && run->success(); }
};
// Downloads url into path, writing at most max_bytes: curl refuses an announced larger length
// (--max-filesize) and the kernel stops it at the limit when none is announced (RLIMIT_FSIZE,
// set as curl starts). Redirects are followed, never from https to http. A download that did not
// end in success is deleted, so nothing partial stays on the card.
DownloadOutcome download_capped(const std::string& url, const std::string& path,
                                std::uint64_t max_bytes, const CurlLimits& limits);

}  // namespace zanli
