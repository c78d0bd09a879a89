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
# Every build links many large programs (the sanitizer builds' test binaries most); lld links them in
# about half the time of the default linker, which stays in use where lld is not installed.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld CORVANE_LINKER_LLD)
if(CORVANE_LINKER_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The audio path's loops (vector primitives, filters, limiters) run over counts known only at run
# time; the dynamic cost model lets them use vector registers. Floating-point results stay the same.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -fvect-cost-model=dynamic -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O2 -fvect-cost-model=dynamic -DNDEBUG")

include(GoogleTest)

# Test sources are mostly assertion macros, which take the optimiser long and gain nothing from it;
# in the sanitizer builds they compile unoptimised while the code under test keeps -O1. Optimised, GCC
# before 13 takes strings that tests join with + for overruns of their first part once its libstdc++'s
# copies are inlined (-Warray-bounds, -Wstringop-overflow, -Wstringop-overread; test sources compiled
# each on its own show it): those warnings are off for the tests of such builds.
function(cv_test_compile_options target)
  if(CORVANE_SANITIZE OR CORVANE_TSAN)
    target_compile_options(${target} PRIVATE -O0)
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()

# A test binary's sources compile as one unit (a unity build): each test source instantiates much the
# same GoogleTest and GoogleMock templates, and compiled apart the sanitizer builds spent most of
# their test compile time generating those copies again: together a binary's sources compile in about
# a third of the time. Off, each test source is its own unit again (quicker to rebuild after editing
# one test).
option(CORVANE_TEST_UNITY "Compile each test binary's sources as one unit" ON)
set(CV_TEST_UNITY_BATCH 16)
# Test sources that give their own helpers (in anonymous namespaces) the names of another source's
# in the same binary compile on their own; a new source that clashes so goes here too.
set(CV_TEST_UNITY_ALONE
    platform/ipp/tests/fir_test.cpp
    platform/portcls/tests/adapter_test.cpp
    driver/dsp/tests/MultiTapDelayTest.cpp
    driver/stream/tests/WaveCyclicStreamTest.cpp
    driver/effects/tests/MultiTapEffectNodeTest.cpp
    driver/effects/tests/QshEffectNodeTest.cpp
    driver/usb/tests/DescriptorWalkerTest.cpp
    driver/usb/tests/Uac1MalformedTest.cpp
    driver/usb/tests/Uac2EntitiesTest.cpp
    driver/usb/tests/Uac2ParseTest.cpp
    driver/usb/tests/Uac2StatusTest.cpp
    driver/usb/tests/VariantAConfigurationTest.cpp
    driver/usb/tests/VariantDTest.cpp
    driver/adapter/tests/AdapterClass2Test.cpp)

function(cv_test_unity target)
  if(NOT CORVANE_TEST_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${CV_TEST_UNITY_BATCH})
  foreach(source ${CV_TEST_UNITY_ALONE})
    if(EXISTS ${CORVANE_ROOT}/${source})
      set_source_files_properties(${CORVANE_ROOT}/${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# The libraries and tools compile the same way, in batches of sources: apart, the three builds CI
# makes (the sanitizer test build, the fuzzers' clang build and the race check) spent most of their
# time parsing the same stand-in headers again for every source; batched, a library compiles in a
# third of the time or less. Off, each source is its own unit again.
option(CORVANE_UNITY "Compile each library's and tool's sources as a few units" ON)
# Library and tool sources that give their own helpers (in anonymous namespaces) the names of a
# neighbour's, that must not see another source's definitions, or whose types hold a type of their own
# anonymous namespace (in a batch that is no longer the main file's, and GCC warns), compile on their
# own; a new source that clashes so goes here too.
set(CV_UNITY_ALONE
    driver/adapter/src/AsioPrivate.cpp
    driver/adapter/src/DeviceChoice.cpp
    driver/effects/src/QshEffectNode.cpp
    driver/ks/src/WaveCyclicMiniport.cpp
    driver/stream/src/UsbRenderStream.cpp
    driver/stream/src/UsbStreamWorker.cpp
    driver/usb/src/Uac1DeviceA.cpp
    driver/usb/src/Uac1DeviceBC.cpp
    driver/usb/src/Uac1DeviceD.cpp
    driver/usb/src/Uac1FeatureUnit.cpp
    driver/usb/src/Uac1FeatureUnitsA.cpp
    driver/usb/src/Uac2Descriptors.cpp
    driver/usb/src/Uac2Device.cpp
    driver/usb/src/Uac2FeatureUnit.cpp
    driver/usb/src/Uac2Parse.cpp
    driver/usb/src/Uac2Terminals.cpp
    panel/handlers/device/panels/src/VolHandler.cpp
    panel/handlers/device/profiles/src/ProfileDeletingDlg.cpp
    panel/handlers/device/profiles/src/ProfilePanelDialogs.cpp
    panel/handlers/device/windows/src/InfoHandler.cpp
    panel/handlers/device/windows/src/MessageBoxHandlers.cpp
    panel/handlers/effects/src/DTSSSHandler.cpp
    panel/handlers/effects/src/DolbyHPVSHandler.cpp
    panel/handlers/effects/src/EMHandler.cpp
    panel/handlers/effects/src/EQHandler.cpp
    panel/handlers/effects/src/GraveloHandler.cpp
    panel/handlers/effects/src/KaraokeHandler.cpp
    panel/handlers/effects/src/MicInAECHandler.cpp
    panel/handlers/effects/src/MicInBeamFormingHandler.cpp
    panel/handlers/effects/src/QuavSurroundHeadPhoneHandler.cpp
    panel/handlers/effects/src/QuavSurroundSpeakersHandler.cpp
    panel/handlers/effects/src/SpeakerHWEQHandler.cpp
    panel/handlers/effects/src/UpmixHandlers.cpp
    panel/handlers/effects/src/VirtualHandler.cpp
    panel/handlers/framework/src/HandlerFactory.cpp
    panel/handlers/framework/src/ValueCache.cpp
    panel/markup/src/ZmlComboBox.cpp
    panel/markup/src/ZmlMenu.cpp
    panel/markup/src/ZmlObject.cpp
    panel/markup/src/ZmlSlider.cpp
    panel/markup/src/ZmlStatic.cpp
    panel/markup/src/ZmlTextbox.cpp
    panel/markup/src/ZmlWindow.cpp
    panel/skin/src/SkinCtrl.cpp
    panel/skin/src/SkinMenu.cpp
    platform/d3d9/src/direct3d.cpp
    platform/gdiplus/src/stb_impl.c
    platform/gdiplus/src/stb_write.c
    platform/gdiplus/src/text.cpp
    platform/ipp/src/fir_mr.cpp
    platform/ipp/src/fir_sr.cpp
    platform/kernel/src/file.cpp
    platform/kernel/src/mdl.cpp
    platform/kernel/src/pool.cpp
    platform/kernel/src/powerirp.cpp
    platform/kernel/src/process.cpp
    platform/kernel/src/registry.cpp
    platform/win32/src/module.cpp
    platform/win32/src/registry.cpp
    platform/win32/src/system.cpp
    platform/x11/src/presenter.cpp
    sim/headset/src/Descriptors2.cpp
    sim/headset/src/HeadsetStreaming.cpp
    sim/headset/src/Models.cpp
    sim/headset/src/VariantA.cpp
    sim/headset/src/VariantModels.cpp
    tools/gen_panel_skin/DevicePanelImages.cpp
    tools/gen_panel_skin/DeviceWindowImages.cpp
    tools/gen_panel_skin/EffectImages.cpp
    tools/gen_panel_skin/SurroundImages.cpp
    tools/gen_panel_skin/TuningImages.cpp
    tools/lowlatency-peer/src/RampCheck.cpp
    tools/lumet/src/DeviceWindowVerbs.cpp
    tools/lumet/src/ProfileVerbs.cpp
    tools/lumet/src/ShellVerbs.cpp
    tools/lumet/src/SurroundVerbs.cpp
    tools/markup/src/SkinLint.cpp
    tools/markup/src/TextLint.cpp
    tools/quenlink-probe/src/Report.cpp
    tools/render/src/TestSignal.cpp
    tools/skin-gallery/src/FlipWindow.cpp
    tools/skin-gallery/src/SurroundWindow.cpp)

# Marks the sources of CV_UNITY_ALONE in the folders that list them (run once every folder is added).
function(cv_unity_alone)
  foreach(source ${CV_UNITY_ALONE})
    set(folder "")
    set(longest 0)
    foreach(candidate ${CORVANE_FOLDERS} fuzz bench)
      string(LENGTH "${candidate}/" length)
      string(SUBSTRING "${source}" 0 ${length} prefix)
      if(prefix STREQUAL "${candidate}/" AND length GREATER longest)
        set(folder ${candidate})
        set(longest ${length})
      endif()
    endforeach()
    if(folder AND EXISTS ${CORVANE_ROOT}/${source})
      set_source_files_properties(${CORVANE_ROOT}/${source} DIRECTORY ${CORVANE_ROOT}/${folder}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

if(CORVANE_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${CV_TEST_UNITY_BATCH})
  cmake_language(DEFER CALL cv_unity_alone)
endif()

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

# How ctest runs a GoogleTest binary. By default each binary is one ctest test, the longest a few
# (its shards: GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX): a test process costs more under the sanitizers
# than most tests do, so one process per test spent most of a run starting processes. The test mains still check
# leaks and handles after every test, LeakSanitizer at each shard's exit; a failing or crashing test
# fails its shard, whose output names it. One test alone: <binary> --gtest_filter=Suite.Name.
# CORVANE_CTEST_PER_TEST=ON registers every test as its own ctest test instead (found at build time).
option(CORVANE_CTEST_PER_TEST "One ctest test per GoogleTest test instead of a few shards per binary" OFF)

# Shards of the binaries whose tests take longest (the stream tests with their soak, the USB device
# and adapter tests, the render tool's, the effect panels', the device list and dialogs', the X11
# presenter's on real servers and window managers, the control panel's X11 sessions and its sweep of
# every control): on two cores no
# single ctest test then holds up the end of a run, and ctest starts them first. Every other binary is
# one ctest test; a shard costs a process (an X11 one also the window managers of its share of the
# manager table, each started once per shard).
set(CV_GTEST_SHARDS
    stream_tests 3
    drvusb_tests 2
    adapter_tests 2
    render_tests 2
    paneleffects_tests 5
    panelwindows_tests 2
    paneldevicepanels_tests 3
    x11_tests 4
    lumet_x11_tests 2
    lumet_sweep_tests 8)
# The race check has its own: there the panel's skinned controls and main window, the stream soak,
# the adapter and the virtual room's rotation are the longest (each a minute or less of CPU on its
# own), and a test thread that waits by yielding slows far beyond its CPU time on a machine under
# load, so they run as shards of half a minute or less.
set(CV_GTEST_SHARDS_TSAN
    stream_tests 3
    adapter_tests 3
    skin_tests 3
    panelmain_tests 3
    paneleffects_room_tests 2)
if(CORVANE_TSAN)
  set(CV_GTEST_SHARDS ${CV_GTEST_SHARDS_TSAN})
endif()
set(CV_GTEST_SHARD_COST 100)

# cv_gtest_ctest(<name> <target> <properties> <environment modifications>)
# One ctest test running GoogleTest binary <target> (a shard of it when the modifications say so).
function(cv_gtest_ctest name target properties modifications)
  add_test(NAME ${name} COMMAND ${target})
  set_tests_properties(${name} PROPERTIES ${properties})
  if(modifications)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "${modifications}")
  endif()
endfunction()

# cv_register_gtest(<target> [<environment modifications...>])
# Registers the tests of GoogleTest binary <target> with ctest, labelled with the binary's name (so
# that a run can pick binaries: scripts/tsan, ctest -L), with the given ENVIRONMENT_MODIFICATION
# entries (VAR=set:VALUE).
function(cv_register_gtest target)
  set(modifications ${ARGN})
  set(properties ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0" LABELS ${target})
  if(CORVANE_CTEST_PER_TEST)
    if(modifications)
      list(APPEND properties ENVIRONMENT_MODIFICATION "${modifications}")
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES PROPERTIES ${properties})
    return()
  endif()
  list(FIND CV_GTEST_SHARDS ${target} row)
  if(row EQUAL -1)
    cv_gtest_ctest(${target} ${target} "${properties}" "${modifications}")
    return()
  endif()
  math(EXPR row "${row} + 1")
  list(GET CV_GTEST_SHARDS ${row} shards)
  math(EXPR last "${shards} - 1")
  list(APPEND properties COST ${CV_GTEST_SHARD_COST})
  foreach(index RANGE ${last})
    set(shardModifications ${modifications} GTEST_TOTAL_SHARDS=set:${shards} GTEST_SHARD_INDEX=set:${index})
    cv_gtest_ctest(${target}.shard${index}of${shards} ${target} "${properties}" "${shardModifications}")
  endforeach()
endfunction()

# cv_add_gtest(<target> SOURCES <files...> LIBS <libs...>)
# One GoogleTest binary. Its main checks the kernel pool for leaks after every test and at exit.
function(cv_add_gtest target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} kernel_testmain GTest::gtest GTest::gmock)
  cv_test_compile_options(${target})
  cv_test_precompiled_headers(${target})
  cv_test_unity(${target})
  cv_register_gtest(${target})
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
  cv_test_unity(${target})
  # Text is laid out with the panel's own font configuration (once the drawing layer exists); the
  # drawing test binaries carry their leak suppression themselves.
  set(fonts "")
  if(CORVANE_FONTS_CONF)
    set(fonts FONTCONFIG_FILE=set:${CORVANE_FONTS_CONF})
  endif()
  cv_register_gtest(${target} ${fonts})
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
