# cmake -DPYFTSUBSET=<tool> -DFONT=<file.ttf> -DOUTPUT=<file.ttf> -DEMOJI_DATA=<emoji-data.txt>
#       -DSET=mono|emoji -P subset_font.cmake
# Cuts a font down to the characters of one set, without hinting (the rasteriser ignores it).
if(SET STREQUAL "mono")
  # Latin, Greek, Cyrillic, punctuation, currency, arrows, maths and box drawing: what code and
  # formulas use.
  set(unicodes "U+0020-007E,U+00A0-024F,U+0370-03FF,U+0400-04FF,U+2000-206F,U+20A0-20BF,"
               "U+2100-214F,U+2190-21FF,U+2200-22FF,U+2500-259F")
  string(JOIN "" unicodes ${unicodes})
elseif(SET STREQUAL "emoji")
  # Every code point with the Emoji property, except ASCII's digits, '#' and '*' (the text font
  # draws those).
  file(STRINGS "${EMOJI_DATA}" lines REGEX "^[0-9A-F]+(\\.\\.[0-9A-F]+)? *; Emoji +#")
  set(ranges "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([0-9A-F]+)(\\.\\.([0-9A-F]+))?" _ "${line}")
    set(first "${CMAKE_MATCH_1}")
    set(last "${CMAKE_MATCH_3}")
    string(LENGTH "${first}" digits)
    if(digits LESS_EQUAL 4 AND first STRLESS "0080")
      continue()
    endif()
    if(last)
      list(APPEND ranges "U+${first}-${last}")
    else()
      list(APPEND ranges "U+${first}")
    endif()
  endforeach()
  list(LENGTH ranges count)
  if(count EQUAL 0)
    message(FATAL_ERROR "no emoji found in ${EMOJI_DATA}")
  endif()
  list(JOIN ranges "," unicodes)
else()
  message(FATAL_ERROR "unknown character set ${SET}")
endif()
execute_process(
  COMMAND ${PYFTSUBSET} ${FONT} --unicodes=${unicodes} --no-hinting --layout-features=
          --notdef-outline --output-file=${OUTPUT}.tmp
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pyftsubset failed on ${FONT}: ${errors}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
