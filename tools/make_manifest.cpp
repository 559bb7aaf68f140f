// Writes the update manifest of a release: the version of this build, a name, the changelog
// from a file, the download address, the size in megabytes and the SHA-256 of the file the
// address serves.
//
//   make_manifest --name NAME --changelog FILE --url URL --file PATH [--output PATH]

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include "core/version.h"
#include "digest/sha256.h"
#include "files/files.h"
#include "text/json_text.h"

namespace {

int usage() {
  std::cerr << "usage: make_manifest --name NAME --changelog FILE --url URL --file PATH "
               "[--output PATH]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name, changelog_path, url, file, output;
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
    } else if (option == "--output") {
      output = value;
    } else {
      return usage();
    }
  }
  if (name.empty() || changelog_path.empty() || url.empty() || file.empty()) return usage();

  const auto changelog = zanli::read_file(changelog_path);
  const auto digest = zanli::sha256_file_hex(file);
  struct stat st {};
  if (!changelog || !digest || ::stat(file.c_str(), &st) != 0) {
    std::cerr << "make_manifest: cannot read " << (changelog ? file : changelog_path) << "\n";
    return 1;
  }
  std::string notes = *changelog;
  while (!notes.empty() && (notes.back() == '\n' || notes.back() == '\r')) notes.pop_back();
  // Megabytes with two decimals, as the update screen shows them.
  const float size_mb = static_cast<float>(
      std::round(static_cast<double>(st.st_size) / (1024.0 * 1024.0) * 100.0) / 100.0);

  std::string json = "{\n";
  json += "  \"version\": " + zanli::json_quote(zanli::APP_VERSION) + ",\n";
  json += "  \"name\": " + zanli::json_quote(name) + ",\n";
  json += "  \"changelog\": " + zanli::json_quote(notes) + ",\n";
  json += "  \"download_url\": " + zanli::json_quote(url) + ",\n";
  json += "  \"size_mb\": " + zanli::json_float(size_mb) + ",\n";
  json += "  \"sha256\": " + zanli::json_quote(*digest) + "\n";
  json += "}\n";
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
