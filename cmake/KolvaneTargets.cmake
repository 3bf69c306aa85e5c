# Helpers that give every folder the same shape: one library per source folder,
# one test binary per test folder, one benchmark binary per bench source.

function(kolvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(KOLVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(KOLVANE_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${KOLVANE_SANITIZE} -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=${KOLVANE_SANITIZE})
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
endfunction()

# kolvane_library(<name> [DEPS <targets...>] [EXCEPT <files...>]) — the sources are the .cpp/.h
# files of the calling folder (not its subfolders, which are libraries of their own), but for
# those named in EXCEPT (built into a module's library instead).
function(kolvane_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCEPT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(left_out ${ARG_EXCEPT})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${left_out})
  endforeach()
  if(NOT sources)
    # A folder whose code has not been written yet still takes part in the dependency order.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  # moc looks at a target again only when a file it saw last time changes, so a new header
  # with Q_OBJECT would go unnoticed (CMake 3.25, Ninja): this generated header, naming every
  # file of the folder, changes whenever the glob does.
  list(JOIN sources "\n// " listed)
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_files.h CONTENT "// ${listed}\n")
  list(APPEND sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_files.h)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  kolvane_warnings(${name})
endfunction()

# kolvane_test(<name> [DEPS <targets...>] [PLATFORM <Qt platform>] [XVFB_SCREEN <WxHxD>]) —
# every .cpp of the calling folder, with the shared test main, on the offscreen platform unless
# told otherwise. With XVFB_SCREEN the binary's real-window tests (suites named *UnderX11) are
# not run there but each on an X server of its own with that screen (kolvane_xvfb_tests).
function(kolvane_test name)
  cmake_parse_arguments(ARG "" "PLATFORM;XVFB_SCREEN" "DEPS" ${ARGN})
  if(NOT ARG_PLATFORM)
    set(ARG_PLATFORM offscreen)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE kolvane_testsupport ${ARG_DEPS})
  # Whatever does not link the codec engine loads it from the codec module.
  add_dependencies(${name} kolvane-codecs)
  kolvane_warnings(${name})
  set(filter)
  if(ARG_XVFB_SCREEN)
    set(filter TEST_FILTER "-*UnderX11.*")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    ${filter}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${ARG_PLATFORM};KOLVANE_TOOLS=${PROJECT_SOURCE_DIR}/tools")
  if(ARG_XVFB_SCREEN)
    kolvane_xvfb_tests(${name} ${ARG_XVFB_SCREEN})
  endif()
endfunction()

# kolvane_locale_tests(<test binary> <suite>) — the suite's tests once more under each locale
# the program may start in (LC_ALL de_DE.UTF-8 and C.UTF-8), offscreen, as entries named
# <suite>.<locale>.UTF-8; KOLVANE_EXPECTED_LOCALE tells the tests which one they should see. The
# binary's path rather than its target name, so that the X server's launcher is not put in front.
function(kolvane_locale_tests binary suite)
  if(NOT TARGET ${binary})
    return()
  endif()
  foreach(locale de_DE C)
    add_test(NAME ${suite}.${locale}.UTF-8 COMMAND $<TARGET_FILE:${binary}> --gtest_filter=${suite}.*)
    set_tests_properties(${suite}.${locale}.UTF-8 PROPERTIES
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=${locale}.UTF-8;KOLVANE_EXPECTED_LOCALE=${locale}")
  endforeach()
endfunction()

# Xvfb, for the real-window tests. CI must run them: there a missing one stops the configure
# instead of leaving the tests out unnoticed.
find_program(KOLVANE_XVFB Xvfb)
if(NOT KOLVANE_XVFB)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "Xvfb (Debian package xvfb) is needed for the real-window tests")
  endif()
  message(WARNING "No Xvfb: the real-window tests (*UnderX11) are left out")
endif()

# What a test on the X server needs of its environment beyond the suite's, for tests registered
# by hand as well: in the address build, libxkbcommon-x11 hands strndup a bounded name without a
# terminator, which strict string checks report as an overflow; the call is sound. Dynamic TLS
# stays out of the leak check's roots, as in tools/sanitize.sh.
set(KOLVANE_XVFB_ENVIRONMENT "")
if(KOLVANE_SANITIZE STREQUAL "address")
  set(KOLVANE_XVFB_ENVIRONMENT
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=0:detect_stack_use_after_return=1:intercept_tls_get_addr=0")
endif()

# kolvane_xvfb_tests(<test binary> <WxHxD>) — each test of the binary's *UnderX11 suites as a
# ctest entry of its own, run by tests/support/under-xvfb.sh on a fresh Xvfb with that screen
# and the xcb platform. A test that skips there fails (the wrapper sees to it): the server is
# the thing they need.
function(kolvane_xvfb_tests name screen)
  if(NOT KOLVANE_XVFB)
    return()
  endif()
  # One value only: the discovery hands each item of a list on as a property of its own.
  set(environment)
  if(KOLVANE_XVFB_ENVIRONMENT)
    set(environment ENVIRONMENT "${KOLVANE_XVFB_ENVIRONMENT}")
  endif()
  # The discovery reads the launcher from this property when it is called; listing the tests
  # goes through it too, which then runs the binary directly.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
               ${PROJECT_SOURCE_DIR}/tests/support/under-xvfb.sh ${KOLVANE_XVFB} ${screen})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "*UnderX11.*" PROPERTIES ${environment})
endfunction()

# kolvane_split_debug_info(<target>) — a binary the program starts or loads keeps its debug
# information in a file of its own beside it (<file>.debug, which debuggers and profilers find
# through the binary's debug link). The kernel reads a binary from disk in windows of up to
# megabytes around each page first touched, so at a cold start the debug sections behind the
# code would be read with it. Sanitizer builds keep theirs in place for their reports.
function(kolvane_split_debug_info target)
  if(KOLVANE_SANITIZE OR NOT CMAKE_OBJCOPY)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
                     COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug
                             $<TARGET_FILE:${target}>
                     VERBATIM)
endfunction()

# kolvane_module(<target>) — one of the program's modules, loaded at run time from
# build/lib/kolvane/plugins/ (../lib/kolvane/plugins/ from the loading program's folder), with its
# own copy of the shared code. Nothing of it may be interposed with the loader's copy: the code is
# hidden, the static libraries' symbols stay inside, and every reference is resolved when it is
# linked.
function(kolvane_module target)
  set_target_properties(${target} PROPERTIES
                        PREFIX ""
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/kolvane/plugins
                        CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  kolvane_warnings(${target})
  kolvane_split_debug_info(${target})
endfunction()

# kolvane_program_module(<target> <file name> ARCHIVE <static library> DEPS <targets...>
#                        [SOURCES <files...>]) — one of the program's own modules, loaded on first
# use by ProgramModule from lib/kolvane/plugins/ beside bin/: the static library's code whole,
# linked to the shared libraries in DEPS (the ones that code calls itself, which stay out of
# the program). Everything else it calls — the classes it shares with the program, their
# meta-objects, every singleton — it takes from the program, whose symbols are exported for it
# (kolvane_exports_for_modules), so there is one copy of each. Linking the program checks that
# it holds every one.
function(kolvane_program_module name file_name)
  cmake_parse_arguments(ARG "" "ARCHIVE" "SOURCES;DEPS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  # The archive's usage requirements (headers, definitions) without linking what it depends on.
  target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:${ARG_ARCHIVE},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:${ARG_ARCHIVE},COMPILE_DEFINITIONS>)
  target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,$<TARGET_FILE:${ARG_ARCHIVE}>>" ${ARG_DEPS})
  add_dependencies(${name} ${ARG_ARCHIVE})
  target_link_options(${name} PRIVATE LINKER:--as-needed)
  set_target_properties(${name} PROPERTIES
                        PREFIX ""
                        OUTPUT_NAME ${file_name}
                        SUFFIX ".so"
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/kolvane/plugins)
  kolvane_warnings(${name})
  kolvane_split_debug_info(${name})
  set_property(GLOBAL APPEND PROPERTY KOLVANE_PROGRAM_MODULES ${name})
endfunction()

# kolvane_exports_for_modules(<executable>) — a program that loads the program's modules: its
# symbols are exported for them, building it builds them, and it must define whatever they
# take from it (tools/check-module-symbols.sh, after each link).
function(kolvane_exports_for_modules name)
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  get_property(modules GLOBAL PROPERTY KOLVANE_PROGRAM_MODULES)
  set(files)
  foreach(module ${modules})
    add_dependencies(${name} ${module})
    list(APPEND files $<TARGET_FILE:${module}>)
  endforeach()
  if(files)
    add_custom_command(TARGET ${name} POST_BUILD
                       COMMAND ${PROJECT_SOURCE_DIR}/tools/check-module-symbols.sh $<TARGET_FILE:${name}> ${files}
                       VERBATIM)
  endif()
endfunction()

# kolvane_benchmark(<name> SOURCES <files...> [DEPS <targets...>])
function(kolvane_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_DEPS} Qt6::Widgets)
  add_dependencies(${name} kolvane-codecs)
  kolvane_warnings(${name})
endfunction()
