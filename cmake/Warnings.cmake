# Warnings every target of ours gets; third-party headers come in as SYSTEM includes.
function(zanli_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion -Wnon-virtual-dtor)
  if(ZANLI_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Every .cpp below a folder becomes part of one static library (tests and mains excluded, and
# files matching an optional EXCLUDE regex, which the caller adds itself when it wants them).
function(zanli_library target dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "EXCLUDE" "")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  if(arg_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${arg_EXCLUDE}")
  endif()
  if(NOT sources)
    # A module folder with nothing in it yet still gives a linkable library.
    set(sources ${CMAKE_BINARY_DIR}/empty_${target}.cpp)
    file(WRITE ${sources} "// no sources yet\n")
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${dir})
  zanli_warnings(${target})
endfunction()
