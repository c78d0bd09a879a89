# Shared compiler settings and the test helper used by every folder.

# The repository root, also when a sub-build (the fuzzers' clang build) includes this file.
get_filename_component(CORVANE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

add_compile_options(-Wall -Wextra)

if(CORVANE_SANITIZE AND CORVANE_TSAN)
  message(FATAL_ERROR "CORVANE_SANITIZE and CORVANE_TSAN exclude each other: one sanitizer per build")
endif()
# The sanitizer builds carry line tables only (-g1): reports still name file and line, and the builds,
# which CI makes twice from scratch, compile and link markedly faster than with full debug information.
if(CORVANE_SANITIZE)
  add_compile_options(-O1 -g1 -fno-omit-frame-pointer
                      -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(CORVANE_TSAN)
  add_compile_options(-O1 -g1 -fno-omit-frame-pointer -fsanitize=thread)
  add_link_options(-fsanitize=thread)
elseif(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
endif()
# The audio path's loops (vector primitives, filters, limiters) run over counts known only at run
# time; the dynamic cost model lets them use vector registers. Floating-point results stay the same.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -fvect-cost-model=dynamic -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O2 -fvect-cost-model=dynamic -DNDEBUG")

include(GoogleTest)

# Test sources are mostly assertion macros, which take the optimiser long and gain nothing from it;
# in the sanitizer builds they compile unoptimised while the code under test keeps -O1.
function(cv_test_compile_options target)
  if(CORVANE_SANITIZE OR CORVANE_TSAN)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# Every test source includes GoogleTest and GoogleMock, whose parsing is a third of a test object's
# compile time; the test binaries share one precompiled copy (built with the test binaries' options).
function(cv_test_precompiled_headers target)
  if(NOT TARGET cv_gtest_pch)
    # An executable, so that its header is compiled with exactly the test executables' flags.
    add_executable(cv_gtest_pch ${CORVANE_ROOT}/cmake/gtest_pch.cpp)
    target_link_libraries(cv_gtest_pch PRIVATE GTest::gtest_main GTest::gmock)
    cv_test_compile_options(cv_gtest_pch)
    target_precompile_headers(cv_gtest_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_precompile_headers(${target} REUSE_FROM cv_gtest_pch)
endfunction()

# cv_add_gtest(<target> SOURCES <files...> LIBS <libs...>)
# One GoogleTest binary. Its main checks the kernel pool for leaks after every test and at exit.
function(cv_add_gtest target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} kernel_testmain GTest::gtest GTest::gmock)
  cv_test_compile_options(${target})
  cv_test_precompiled_headers(${target})
  # Labelled with the binary's name, so that a run can pick binaries (scripts/tsan: ctest -L).
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
                       PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0" LABELS ${target})
endfunction()

# cv_add_panel_gtest(<target> SOURCES <files...> LIBS <libs...>)
# One GoogleTest binary of the control panel. Its main gives every test a fresh "C:\" and default
# desktop settings, and fails a test that leaves a handle, library reference or mutex behind.
function(cv_add_panel_gtest target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} panel_testmain GTest::gtest GTest::gmock)
  cv_test_compile_options(${target})
  cv_test_precompiled_headers(${target})
  # Text is laid out with the panel's own font configuration (once the drawing layer exists). The
  # discovered tests take one value per property, so the second variable goes through its own property;
  # the drawing test binaries carry their leak suppression themselves.
  set(properties ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0" LABELS ${target})
  if(CORVANE_FONTS_CONF)
    list(APPEND properties ENVIRONMENT_MODIFICATION "FONTCONFIG_FILE=set:${CORVANE_FONTS_CONF}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES PROPERTIES ${properties})
endfunction()

# cv_embed_blob(<library> SYMBOL <name> FILE <path> [DEPENDS <targets/files...>])
# Links the bytes of <path> (a file made at build time) into <library> as
#   extern "C" const unsigned char <name>[]; extern "C" const unsigned char <name>_end[];
# aligned to 64 bytes, without a literal array in any source.
function(cv_embed_blob library)
  cmake_parse_arguments(ARG "" "SYMBOL;FILE" "DEPENDS" ${ARGN})
  set(asm ${CMAKE_CURRENT_BINARY_DIR}/${ARG_SYMBOL}_blob.S)
  file(WRITE ${asm}
    "    .section .rodata\n"
    "    .balign 64\n"
    "    .global ${ARG_SYMBOL}\n"
    "${ARG_SYMBOL}:\n"
    "    .incbin \"${ARG_FILE}\"\n"
    "    .global ${ARG_SYMBOL}_end\n"
    "${ARG_SYMBOL}_end:\n"
    "    .byte 0\n"
    "    .section .note.GNU-stack,\"\",@progbits\n")
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS "${ARG_FILE};${ARG_DEPENDS}")
  target_sources(${library} PRIVATE ${asm})
endfunction()
