# The fuzz tree (preset `fuzz`): libFuzzer targets of the parsers that take a
# page's text, with AddressSanitizer and UndefinedBehaviorSanitizer, and only
# the code they reach: the window shell's core, the access data and the
# link-opening plug-in. No GTK and no WebKit, so that it builds in minutes.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The fuzz tree needs clang (libFuzzer); configure it with `cmake --preset fuzz`.")
endif()

# Every library is instrumented for coverage, so the fuzzer sees which
# branches of the core an input reaches; only the targets link libFuzzer's
# main. -O1 keeps the runs fast while the sanitizers still see every access.
add_compile_options(-O1 -gline-tables-only -fno-omit-frame-pointer
                    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)

add_subdirectory(src/shell)
add_subdirectory(src/access)
add_subdirectory(src/link_opening)

enable_testing()
add_subdirectory(tests/fuzz)
