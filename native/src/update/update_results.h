#pragma once

#include <string>
#include <utility>
#include <variant>

#include "manifest/ota_manifest.h"

namespace zanli {

// What the update check and install jobs send back to the run loop, once each.
struct UpdateUpToDate {
  bool operator==(const UpdateUpToDate&) const = default;
};
struct UpdateAvailable {
  OtaManifest manifest;
  bool operator==(const UpdateAvailable&) const = default;
};
struct UpdateCheckFailed {
  std::string message;
  bool operator==(const UpdateCheckFailed&) const = default;
};
using UpdateCheckResult = std::variant<UpdateUpToDate, UpdateAvailable, UpdateCheckFailed>;

struct InstallResult {
  bool ok = false;
  std::string message;  // failure text when !ok

  static InstallResult installed() { return {true, {}}; }
  static InstallResult failure(std::string t) { return {false, std::move(t)}; }
  bool operator==(const InstallResult&) const = default;
};

}  // namespace zanli
