#pragma once

#include <map>
#include <optional>
#include <string>

namespace zanli {

// One program of a release for one processor width, as the manifest's "programs" names it.
struct ProgramDownload {
  std::string download_url;
  float size_mb = 0.0f;
  std::optional<std::string> sha256;

  bool operator==(const ProgramDownload&) const = default;
};

// The update manifest published at ".../ota/zanli-ai.json". download_url, size_mb and sha256
// describe the update file every build reads: an archive, or the 64-bit program. "programs"
// may add one program per width ("32", "64"), so that a console running a 32-bit kernel gets
// the program its start script starts; builds that do not know the member ignore it.
struct OtaManifest {
  std::string version;
  std::string name;
  std::string changelog;
  std::string download_url;
  float size_mb = 0.0f;
  std::optional<std::string> sha256;
  std::map<std::string, ProgramDownload> programs;  // by width: "32", "64"

  bool operator==(const OtaManifest&) const = default;
};

}  // namespace zanli
