#pragma once

#include <string>
#include <utility>

#include "manifest/ota_manifest.h"

namespace zanli {

// What the Update screen shows; moved by its buttons and by update-check and install results.
struct UpdateState {
  enum class Kind { Idle, Checking, Available, UpToDate, Installing, Installed, Failed };

  Kind kind = Kind::Idle;
  OtaManifest manifest;  // Available
  std::string text;      // UpToDate: the version; Installed and Failed: the message

  static UpdateState idle() { return {}; }
  static UpdateState checking() { return {Kind::Checking, {}, {}}; }
  static UpdateState available(OtaManifest m) { return {Kind::Available, std::move(m), {}}; }
  static UpdateState up_to_date(std::string version) {
    return {Kind::UpToDate, {}, std::move(version)};
  }
  static UpdateState installing() { return {Kind::Installing, {}, {}}; }
  static UpdateState installed(std::string message) {
    return {Kind::Installed, {}, std::move(message)};
  }
  static UpdateState failed(std::string message) { return {Kind::Failed, {}, std::move(message)}; }

  bool operator==(const UpdateState&) const = default;
};

}  // namespace zanli
