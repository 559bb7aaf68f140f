#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zanli::test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file below the folder (parent folders created) and returns its path.
  std::string write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

// Sets ZANLI_TMP_DIR, ZANLI_APP_DIR and ZANLI_SYSROOT to folders of their own for an in-process
// test and reloads the overrides; restores the old environment when destroyed.
class IsolatedEnvironment {
 public:
  IsolatedEnvironment();
  ~IsolatedEnvironment();
  IsolatedEnvironment(const IsolatedEnvironment&) = delete;
  IsolatedEnvironment& operator=(const IsolatedEnvironment&) = delete;

  void set(const std::string& name, const std::string& value);
  const TempDir& tmp() const { return tmp_; }
  const TempDir& app() const { return app_; }
  const TempDir& sysroot() const { return sysroot_; }

 private:
  TempDir tmp_, app_, sysroot_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace zanli::test
