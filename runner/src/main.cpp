#include <cstdio>

#include "core/version.h"

int main() {
  std::printf("zanli-ai-runner %.*s\n", static_cast<int>(zanli::APP_VERSION.size()),
              zanli::APP_VERSION.data());
  return 0;
}
