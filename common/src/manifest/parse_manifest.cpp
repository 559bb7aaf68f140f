/*
 * Turns update manifest text into an OtaManifest in two passes. parse_manifest first streams the
 * text through ManifestReader. Its callbacks fill the six fields as values arrive, track nesting
 * depth and the array position, and keep the first error. finish then checks the required fields.
 * Only when that succeeds is the text parsed again into a tree for the optional "programs" member.
 * read_manifest_leniently skips the reader and takes each member from the tree with fallbacks.
 */
#include "manifest/parse_manifest.h"

#include <array>
#include <cmath>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/version.h"

namespace zanli {
namespace {

using Json = nlohmann::json;

// Field slots in the manifest's own order, which is also the order of the array form.
enum Field : int { kVersion, kName, kChangelog, kDownloadUrl, kSizeMb, kSha256, kFieldCount };
// kIgnored marks a value that fills no field (an unknown key or anything nested). kFailed tells a
// callback that an error is already recorded and parsing must stop.
constexpr int kIgnored = -1;
constexpr int kFailed = -2;
// The first four slots (version, name, changelog, download_url) must be present, so an array form
// may hold four to six elements.
constexpr int kRequiredFields = 4;
constexpr std::array<const char*, kFieldCount> kKeys = {"version",      "name",    "changelog",
                                                        "download_url", "size_mb", "sha256"};

// The match is exact, so a key "Version" counts as unknown and is ignored.
int field_for_key(const std::string& key) {
  for (int i = 0; i < kFieldCount; ++i) {
    if (key == kKeys[static_cast<std::size_t>(i)]) return i;
  }
  return kIgnored;
}

// A streaming reader rather than a parsed tree: the tree keeps only the last of two equal
// keys, and a key given twice must make the manifest invalid.
class ManifestReader : public nlohmann::json_sax<Json> {
 public:
  bool null() override {
    const int slot = begin_value("null");
    if (slot == kFailed) return false;
    if (slot == kSha256) {
      // Marking null as seen keeps the duplicate check working, so "sha256": null followed by a
      // second "sha256" key fails.
      seen_[kSha256] = true;  // null means "no digest"
      return true;
    }
    // Null for any other known field is a type error, not a missing field.
    return slot == kIgnored || type_error(slot, "null");
  }
  bool boolean(bool) override {
    const int slot = begin_value("a boolean");
    if (slot == kFailed) return false;
    return slot == kIgnored || type_error(slot, "a boolean");
  }
  bool number_integer(number_integer_t value) override {
    return number(static_cast<double>(value));
  }
  bool number_unsigned(number_unsigned_t value) override {
    return number(static_cast<double>(value));
  }
  bool number_float(number_float_t value, const string_t&) override {
    // A non-finite float is refused with its own message before it can reach size_mb.
    if (!std::isfinite(value)) return fail("number out of range");
    return number(value);
  }
  bool string(string_t& value) override {
    const int slot = begin_value("a string");
    if (slot == kFailed) return false;
    if (slot == kIgnored) return true;
    // A quoted size such as "size_mb": "12" is a type error.
    if (slot == kSizeMb) return type_error(slot, "a string");
    seen_[static_cast<std::size_t>(slot)] = true;
    if (slot == kSha256) {
      manifest_.sha256 = value;
    } else {
      text_field(slot) = value;
    }
    return true;
  }
  bool binary(binary_t&) override { return fail("unexpected binary value"); }

  bool start_object(std::size_t) override { return start_container(Form::Object, "a map"); }
  bool end_object() override { return end_container(); }
  bool start_array(std::size_t) override { return start_container(Form::Array, "a sequence"); }
  bool end_array() override { return end_container(); }

  bool key(string_t& name) override {
    // Only keys of the top-level object name fields; keys inside nested values belong to values
    // that are skipped.
    if (depth_ != 1) return true;
    key_slot_ = field_for_key(name);
    if (key_slot_ == kIgnored) return true;
    // seen_ is set only once a value is stored, so the second occurrence of a key fails here
    // before its value is read.
    if (seen_[static_cast<std::size_t>(key_slot_)]) {
      return fail(std::string("duplicate field `") + kKeys[static_cast<std::size_t>(key_slot_)] +
                  "`");
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // The parser's message is kept only if no callback recorded an error first.
    return fail(e.what());
  }

  Result<OtaManifest> finish(bool parsed) && {
    // The generic "invalid JSON" text is used only when the parser stopped without any message
    // being recorded.
    if (!parsed || error_) return Result<OtaManifest>::failure(error_.value_or("invalid JSON"));
    // This check comes before the seen_ loop so that a short array reports its length:
    // ["1.0","n","c"] gives "invalid length 3".
    if (form_ == Form::Array && next_index_ < kRequiredFields) {
      return Result<OtaManifest>::failure("invalid length " + std::to_string(next_index_) +
                                          ", expected at least 4 elements");
    }
    for (int i = 0; i < kRequiredFields; ++i) {
      if (!seen_[static_cast<std::size_t>(i)]) {
        return Result<OtaManifest>::failure(std::string("missing field `") +
                                            kKeys[static_cast<std::size_t>(i)] + "`");
      }
    }
    // Absent optional fields leave size_mb at 0 and sha256 empty.
    return std::move(manifest_);
  }

 private:
  enum class Form { None, Object, Array };

  // Called at the start of every value; returns the field it fills, kIgnored for values that
  // belong to an unknown key, or kFailed (a scalar at the top, an array that runs too long).
  int begin_value(const char* what) {
    // Depth 0 means a scalar is the whole document: the text 42 fails as "invalid type: a number,
    // expected a manifest".
    if (depth_ == 0) {
      fail(std::string("invalid type: ") + what + ", expected a manifest");
      return kFailed;
    }
    if (depth_ > 1) return kIgnored;
    // key() has just set key_slot_ for this value.
    if (form_ == Form::Object) return key_slot_;
    // A seventh array element fails here.
    if (next_index_ >= kFieldCount) {
      fail("trailing elements in the manifest array");
      return kFailed;
    }
    // The array position becomes the slot, so ["1.0","n","c","u",3.5,null] fills all six fields in
    // order.
    return next_index_++;
  }

  bool number(double value) {
    const int slot = begin_value("a number");
    if (slot == kFailed) return false;
    if (slot == kIgnored) return true;
    if (slot != kSizeMb) return type_error(slot, "a number");
    seen_[kSizeMb] = true;
    manifest_.size_mb = static_cast<float>(value);
    return true;
  }

  // The outermost container only sets the form. A nested one is accepted only where its value is
  // ignored, so "version": {} is a type error.
  bool start_container(Form form, const char* what) {
    if (depth_ == 0) {
      form_ = form;
    } else {
      const int slot = begin_value(what);
      if (slot == kFailed) return false;
      if (slot != kIgnored) return type_error(slot, what);
    }
    ++depth_;
    return true;
  }

  bool end_container() {
    // Returning to depth 1 makes the following top-level keys and values count again.
    --depth_;
    return true;
  }

  bool type_error(int slot, const char* what) {
    return fail(std::string("invalid type: ") + what + " for `" +
                kKeys[static_cast<std::size_t>(slot)] + "`");
  }

  // Only the first message is kept, so the earliest cause is what gets reported.
  bool fail(std::string message) {
    if (!error_) error_ = std::move(message);
    return false;
  }

  // Only reached for string slots other than kSizeMb and kSha256, which leaves kDownloadUrl for
  // the default branch.
  std::string& text_field(int slot) {
    switch (slot) {
      case kVersion:
        return manifest_.version;
      case kName:
        return manifest_.name;
      case kChangelog:
        return manifest_.changelog;
      default:
        return manifest_.download_url;
    }
  }

  OtaManifest manifest_;
  std::array<bool, kFieldCount> seen_{};
  Form form_ = Form::None;
  int depth_ = 0;
  // This is the slot of the latest top-level key, waiting for its value.
  int key_slot_ = kIgnored;
  // This counts the array elements read so far. finish uses it for the length check.
  int next_index_ = 0;
  std::optional<std::string> error_;
};

// The result is nullopt when the document is not an object, or the member is absent or not a
// string. An empty string is returned as it is.
std::optional<std::string> string_member(const Json& document, const char* name) {
  if (!document.is_object()) return std::nullopt;
  const auto found = document.find(name);
  if (found == document.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The "programs" member: an object from width ("32", "64") to an object with a string
// "download_url", a number "size_mb" and a string "sha256". It came after the six fields, so an
// entry that does not read as a program is left out rather than making the whole manifest
// invalid: builds that ignore the member would still install from the manifest.
std::map<std::string, ProgramDownload> read_programs(const Json& document) {
  std::map<std::string, ProgramDownload> programs;
  if (!document.is_object()) return programs;
  const auto member = document.find("programs");
  if (member == document.end() || !member->is_object()) return programs;
  for (const auto& [width, entry] : member->items()) {
    // Widths other than "32" and "64" are skipped.
    if (width != "32" && width != "64") continue;
    const auto url = string_member(entry, "download_url");
    // An entry without a non-empty string URL is left out, whatever else it holds.
    if (!url || url->empty()) continue;
    ProgramDownload program;
    program.download_url = *url;
    program.sha256 = string_member(entry, "sha256");
    const auto size = entry.find("size_mb");
    // A missing, non-numeric or non-finite size leaves the size at 0.
    if (size != entry.end() && size->is_number() && std::isfinite(size->get<double>())) {
      program.size_mb = static_cast<float>(size->get<double>());
    }
    programs[width] = std::move(program);
  }
  return programs;
}

}  // namespace

Result<OtaManifest> parse_manifest(std::string_view text) {
  ManifestReader reader;
  bool parsed = false;
  try {
    // The final true asks for strict parsing, so any text after the document is an error.
    parsed = Json::sax_parse(text.begin(), text.end(), &reader, Json::input_format_t::json, true);
  } catch (const std::exception& e) {
    // An exception thrown during parsing becomes a failure carrying its text.
    return Result<OtaManifest>::failure(e.what());
  }
  auto manifest = std::move(reader).finish(parsed);
  // Valid JSON by now; the reader above looks at the six fields only.
  if (manifest) manifest->programs = read_programs(Json::parse(text, nullptr, false));
  return manifest;
}

std::optional<LenientManifest> read_manifest_leniently(std::string_view text) {
  // Passing false for exceptions makes invalid text yield a discarded value instead of throwing.
  const Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded()) return std::nullopt;
  LenientManifest read;
  OtaManifest& m = read.manifest;
  // A manifest without a version string reads as the running version.
  m.version = string_member(document, "version").value_or(std::string(APP_VERSION));
  m.name = string_member(document, "name").value_or("");
  m.changelog = string_member(document, "changelog").value_or("");
  m.download_url = string_member(document, "download_url").value_or("");
  m.sha256 = string_member(document, "sha256");
  m.programs = read_programs(document);
  if (document.is_object()) {
    const auto size = document.find("size_mb");
    // The size is kept as a double rather than narrowed to float as parse_manifest does.
    if (size != document.end() && size->is_number()) read.size_mb = size->get<double>();
  }
  return read;
}

}  // namespace zanli
