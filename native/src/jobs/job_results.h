#pragma once

#include <string>
#include <utility>
#include <variant>

#include "manifest/ota_manifest.h"

namespace zanli {

// What each background job sends back to the run loop, once.

struct ChatResult {
  bool ok = false;
  std::string text;  // the answer (trimmed) or a failure text meant for the user

  static ChatResult answer(std::string t) { return {true, std::move(t)}; }
  static ChatResult failure(std::string t) { return {false, std::move(t)}; }
  bool operator==(const ChatResult&) const = default;
};

// A chat job repaired a retired model name. The run loop applies it to the settings current at
// that moment and saves them; the job itself never writes the settings file.
struct HealedModel {
  std::string model;
  bool operator==(const HealedModel&) const = default;
};

struct TranscriptionResult {
  bool ok = false;
  std::string text;  // the recognised text or the error

  static TranscriptionResult recognised(std::string t) { return {true, std::move(t)}; }
  static TranscriptionResult failure(std::string t) { return {false, std::move(t)}; }
  bool operator==(const TranscriptionResult&) const = default;
};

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
