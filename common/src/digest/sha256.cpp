/*
 * Computes lower-case hex SHA-256 digests of bytes in memory or of a file with nettle, and
 * compares a manifest's digest text with one of them.
 */
#include "digest/sha256.h"

#include <nettle/sha2.h>

#include <fstream>
#include <vector>

#include "text/utf8.h"

namespace zanli {
namespace {

std::string to_hex(const std::uint8_t* digest, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // Two characters per byte, high nibble first: 0xA5 gives "a5".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  return to_hex(digest, sizeof digest);
}

std::optional<std::string> sha256_file_hex(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  sha256_ctx ctx;
  sha256_init(&ctx);
  // A 64 KiB buffer, so a large file is hashed in chunks and never read into memory whole.
  std::vector<char> buffer(1 << 16);
  // The last read sets eof and fail but may still have filled part of the buffer; gcount picks up
  // those bytes before the loop ends.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n > 0) sha256_update(&ctx, n, reinterpret_cast<const std::uint8_t*>(buffer.data()));
  }
  // bad() tells a read error apart from the normal end of the file, which also sets fail.
  if (in.bad()) return std::nullopt;
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  return to_hex(digest, sizeof digest);
}

bool digest_matches(std::string_view expected_hex, std::string_view actual_hex) {
  const std::string expected = ascii_lower(trim(expected_hex));
  // Requiring 64 characters turns down an empty or shortened manifest digest even if the texts
  // would otherwise be equal.
  return expected.size() == 64 && expected == ascii_lower(actual_hex);
}

}  // namespace zanli
