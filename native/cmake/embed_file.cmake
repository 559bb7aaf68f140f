# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P embed_file.cmake
# Writes a C++ source defining `std::span<const std::uint8_t> SYMBOL()` over the bytes of INPUT,
# so a data file becomes part of every build (host and static ARM) without being committed.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} at build time. Do not edit.\n"
  "#include <cstdint>\n#include <span>\n\n"
  "namespace zanli {\nnamespace {\n"
  "alignas(4) const std::uint8_t data[${byte_count}] = {\n${bytes}};\n"
  "}  // namespace\n\n"
  "std::span<const std::uint8_t> ${SYMBOL}() { return {data, ${byte_count}}; }\n\n"
  "}  // namespace zanli\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
