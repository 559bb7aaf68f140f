#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zanli {

// Lower-case hex SHA-256 (FIPS 180-4).
std::string sha256_hex(std::string_view bytes);
std::optional<std::string> sha256_file_hex(const std::string& path);
// Compares a manifest digest (any letter case, surrounding white space ignored) with ours.
bool digest_matches(std::string_view expected_hex, std::string_view actual_hex);

}  // namespace zanli
