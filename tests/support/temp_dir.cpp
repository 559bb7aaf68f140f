/*
 * Scratch folders and an environment guard for tests. TempDir makes a unique folder with mkdtemp
 * and removes it recursively when destroyed. IsolatedEnvironment owns three TempDirs, points three
 * variables at them and saves every earlier value, so its destructor can undo each set in reverse
 * order.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "config/overrides.h"

namespace zanli::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zanli-test-XXXXXX";
  // mkdtemp fills in the XXXXXX inside the buffer itself, so the rewritten pattern becomes the
  // path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
  const std::string full = file(name);
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  std::ofstream(full, std::ios::binary) << content;
  return full;
}

IsolatedEnvironment::IsolatedEnvironment() {
  set("ZANLI_TMP_DIR", tmp_.path());
  set("ZANLI_APP_DIR", app_.path());
  set("ZANLI_SYSROOT", sysroot_.path());
}

void IsolatedEnvironment::set(const std::string& name, const std::string& value) {
  const char* old = std::getenv(name.c_str());
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  setenv(name.c_str(), value.c_str(), 1);
  reload_overrides();
}

IsolatedEnvironment::~IsolatedEnvironment() {
  // Undoing in reverse order leaves a name that was set twice at the value saved first, which is
  // its original.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      unsetenv(it->first.c_str());
    }
  }
  reload_overrides();
}

}  // namespace zanli::test
