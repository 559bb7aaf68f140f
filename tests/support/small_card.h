#pragma once

#include <string>

namespace zanli::test {

// A small memory file system (tmpfs) mounted over a folder for one test, standing in for an SD
// card that is full or has turned read-only. Unmounted when destroyed, whatever the test did.
class SmallCard {
 public:
  explicit SmallCard(std::string dir, const std::string& size = "64k");
  ~SmallCard();
  SmallCard(const SmallCard&) = delete;
  SmallCard& operator=(const SmallCard&) = delete;

  // False without permission to mount (the test then skips, see required_suites.h).
  bool mounted() const { return mounted_; }
  // Writes a filler file until the card has no room left.
  void fill() const;
  bool make_read_only() const;

 private:
  std::string dir_;
  bool mounted_ = false;
};

}  // namespace zanli::test
