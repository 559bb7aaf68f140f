#include "support/small_card.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zanli::test {

SmallCard::SmallCard(std::string dir, const std::string& options) : dir_(std::move(dir)) {
  mounted_ =
      std::system(
          ("mount -t tmpfs -o " + options + " zanli-test '" + dir_ + "' 2>/dev/null").c_str()) == 0;
}

SmallCard::~SmallCard() {
  if (mounted_) (void)std::system(("umount -l '" + dir_ + "'").c_str());
}

void SmallCard::fill_blocks() const {
  const int fd =
      ::open((dir_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // A last partial page, should the card's size not be a whole number of blocks.
  while (::write(fd, "f", 1) > 0) {
  }
  ::close(fd);
}

void SmallCard::fill_inodes() const {
  for (int i = 0;; ++i) {
    const int fd = ::open((dir_ + "/slot" + std::to_string(i)).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ::close(fd);
  }
}

bool SmallCard::make_read_only() const {
  return std::system(("mount -o remount,ro '" + dir_ + "' 2>/dev/null").c_str()) == 0;
}

}  // namespace zanli::test
