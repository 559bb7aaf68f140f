#include "manifest/version_rule.h"

#include <algorithm>
#include <optional>

namespace zanli {
namespace {

// The ordinary decimal reading of an unsigned 32-bit number: digits with an optional "+".
std::optional<std::uint32_t> parse_piece(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::vector<std::uint32_t> version_numbers(std::string_view version) {
  while (!version.empty() && version.front() == 'v') version.remove_prefix(1);
  std::vector<std::uint32_t> numbers;
  while (true) {
    const auto dot = version.find('.');
    if (auto n = parse_piece(version.substr(0, dot))) numbers.push_back(*n);
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  return numbers;
}

bool is_newer_version(std::string_view manifest_version, std::string_view current_version) {
  const auto theirs = version_numbers(manifest_version);
  const auto ours = version_numbers(current_version);
  // Lexicographic order is exactly the rule: first difference decides, else the longer wins.
  return std::lexicographical_compare(ours.begin(), ours.end(), theirs.begin(), theirs.end());
}

bool is_other_version(std::string_view manifest_version, std::string_view current_version) {
  return manifest_version != current_version;
}

}  // namespace zanli
