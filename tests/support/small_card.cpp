#include "support/small_card.h"

#include <cstdlib>
#include <fstream>
#include <utility>

namespace zanli::test {

SmallCard::SmallCard(std::string dir, const std::string& size) : dir_(std::move(dir)) {
  mounted_ =
      std::system(
          ("mount -t tmpfs -o size=" + size + " zanli-test '" + dir_ + "' 2>/dev/null").c_str()) ==
      0;
}

SmallCard::~SmallCard() {
  // Lazily: a program of the test that still holds a file there cannot keep the mount alive.
  if (mounted_) (void)std::system(("umount -l '" + dir_ + "'").c_str());
}

void SmallCard::fill() const {
  std::ofstream filler(dir_ + "/filler", std::ios::binary);
  const std::string block(4096, 'f');
  for (int i = 0;
       i < 1024 && filler.write(block.data(), static_cast<std::streamsize>(block.size())); ++i) {
    filler.flush();
  }
}

bool SmallCard::make_read_only() const {
  return std::system(("mount -o remount,ro '" + dir_ + "' 2>/dev/null").c_str()) == 0;
}

}  // namespace zanli::test
