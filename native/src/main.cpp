#include <cstdio>

int main() {
  std::puts("==========================================================");
  std::puts(" 🤖 Starting Native ZANLI-AI for TrimUI Brick Pro / Smart Pro");
  std::puts(" 60 FPS • Direct Framebuffer • Click-to-Voice • QR Login");
  std::puts("==========================================================");
  return 0;
}
