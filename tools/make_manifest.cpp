// Writes the update manifest of a release: the version of this build, a name, the changelog
// from a file, the download address, the size in megabytes and the SHA-256 of the file the
// address serves. With --url32 and --file32 the release also names its 32-bit program: the
// manifest then lists both programs under "programs" (by width), and consoles running a 32-bit
// kernel install that one. The main download stays the 64-bit program for builds that read
// only it.
//
//   make_manifest --name NAME --changelog FILE --url URL --file PATH
//                 [--url32 URL --file32 PATH] [--output PATH]

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "core/version.h"
#include "digest/sha256.h"
#include "files/files.h"
#include "text/json_text.h"

namespace {

int usage() {
  std::cerr << "usage: make_manifest --name NAME --changelog FILE --url URL --file PATH "
               "[--url32 URL --file32 PATH] [--output PATH]\n";
  return 2;
}

struct Described {
  std::string digest;
  float size_mb = 0.0f;
};

// The file's digest and its size in megabytes with two decimals, as the update screen shows it.
std::optional<Described> describe(const std::string& file) {
  const auto digest = zanli::sha256_file_hex(file);
  struct stat st {};
  if (!digest || ::stat(file.c_str(), &st) != 0) return std::nullopt;
  const float size_mb = static_cast<float>(
      std::round(static_cast<double>(st.st_size) / (1024.0 * 1024.0) * 100.0) / 100.0);
  return Described{*digest, size_mb};
}

std::string program_entry(const std::string& url, const Described& file) {
  return "{\n      \"download_url\": " + zanli::json_quote(url) +
         ",\n      \"size_mb\": " + zanli::json_float(file.size_mb) +
         ",\n      \"sha256\": " + zanli::json_quote(file.digest) + "\n    }";
}

}  // namespace

int main(int argc, char** argv) {
  std::string name, changelog_path, url, file, url32, file32, output;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--name") {
      name = value;
    } else if (option == "--changelog") {
      changelog_path = value;
    } else if (option == "--url") {
      url = value;
    } else if (option == "--file") {
      file = value;
    } else if (option == "--url32") {
      url32 = value;
    } else if (option == "--file32") {
      file32 = value;
    } else if (option == "--output") {
      output = value;
    } else {
      return usage();
    }
  }
  if (name.empty() || changelog_path.empty() || url.empty() || file.empty()) return usage();
  if (url32.empty() != file32.empty()) return usage();

  const auto changelog = zanli::read_file(changelog_path);
  if (!changelog) {
    std::cerr << "make_manifest: cannot read " << changelog_path << "\n";
    return 1;
  }
  const auto main_file = describe(file);
  const auto program32 = file32.empty() ? std::nullopt : describe(file32);
  if (!main_file || (!file32.empty() && !program32)) {
    std::cerr << "make_manifest: cannot read " << (main_file ? file32 : file) << "\n";
    return 1;
  }
  std::string notes = *changelog;
  while (!notes.empty() && (notes.back() == '\n' || notes.back() == '\r')) notes.pop_back();

  std::string json = "{\n";
  json += "  \"version\": " + zanli::json_quote(zanli::APP_VERSION) + ",\n";
  json += "  \"name\": " + zanli::json_quote(name) + ",\n";
  json += "  \"changelog\": " + zanli::json_quote(notes) + ",\n";
  json += "  \"download_url\": " + zanli::json_quote(url) + ",\n";
  json += "  \"size_mb\": " + zanli::json_float(main_file->size_mb) + ",\n";
  json += "  \"sha256\": " + zanli::json_quote(main_file->digest);
  if (program32) {
    json += ",\n  \"programs\": {\n    \"64\": " + program_entry(url, *main_file) +
            ",\n    \"32\": " + program_entry(url32, *program32) + "\n  }";
  }
  json += "\n}\n";
  if (output.empty()) {
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
  }
  if (!zanli::write_file_atomically(output, json, 0644)) {
    std::cerr << "make_manifest: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
