#pragma once

#include <string>

namespace zanli::test {

// A small memory file system (tmpfs) mounted over a folder for one test, standing in for an SD
// card that fills up or turns read-only. Mounting needs privileges; without them mounted() is
// false and the test skips (see required_suites.h). Unmounted (lazily) when destroyed, whatever
// the test did.
class SmallCard {
 public:
  SmallCard(std::string dir, const std::string& options = "size=4m,nr_inodes=256");
  ~SmallCard();
  SmallCard(const SmallCard&) = delete;
  SmallCard& operator=(const SmallCard&) = delete;

  bool mounted() const { return mounted_; }
  // Takes every free block (a file named "filler"), so no write of a single byte succeeds.
  void fill_blocks() const;
  // Takes every free file slot, so no file or hard link can be created.
  void fill_inodes() const;
  bool make_read_only() const;

 private:
  std::string dir_;
  bool mounted_ = false;
};

}  // namespace zanli::test
