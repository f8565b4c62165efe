# What a cross build needs that the host's packages cannot give it directly
# (included by the top CMakeLists.txt only when cross-compiling, i.e. with
# cmake/mingw-w64-x86_64.cmake as the toolchain file).
#
# - fmt: the host's libfmt is built for Linux, so the cross build uses fmt in
#   header-only mode from the host's headers. Only the fmt/ folder is put on
#   the include path, never the rest of the host's /usr/include.
# - nlohmann-json, Boost.Regex and toml++: header-only; their folders of the
#   host's headers, the same way (toml++ with TOML_HEADER_ONLY=1: the host's
#   library is built for Linux).
# - GoogleTest: built from the sources Debian ships in /usr/src/googletest.
# - Tests: the test binary runs as one CTest test under the cross-compiling
#   emulator (wine); listing each test at build time would start wine for
#   every build.

set(QOR_CROSS_INCLUDE ${CMAKE_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${QOR_CROSS_INCLUDE})

# qor_host_headers(TARGET FOLDER HEADER [DEFINITIONS...]): the host's
# /usr/include/FOLDER (found by FOLDER/HEADER) linked into the cross include
# dir, as the header-only interface library TARGET, with DEFINITIONS.
function(qor_host_headers target folder header)
  string(MAKE_C_IDENTIFIER "qor_${folder}_header_only" library)
  find_path(${library}_root ${folder}/${header} PATHS /usr/include NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(CREATE_LINK ${${library}_root}/${folder} ${QOR_CROSS_INCLUDE}/${folder} SYMBOLIC)
  add_library(${library} INTERFACE)
  target_include_directories(${library} SYSTEM INTERFACE ${QOR_CROSS_INCLUDE})
  if(ARGN)
    target_compile_definitions(${library} INTERFACE ${ARGN})
  endif()
  add_library(${target} ALIAS ${library})
endfunction()

qor_host_headers(fmt::fmt fmt format.h FMT_HEADER_ONLY=1)
qor_host_headers(nlohmann_json::nlohmann_json nlohmann json.hpp)
qor_host_headers(Boost::headers boost regex.hpp)
qor_host_headers(tomlplusplus::tomlplusplus toml++ toml.h TOML_HEADER_ONLY=1)

if(QOR_BUILD_TESTS)
  set(QOR_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${QOR_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Its own sources are not held to this project's warning flags.
  foreach(target gtest gtest_main gmock gmock_main)
    target_compile_options(${target} PRIVATE -w)
  endforeach()
endif()

# Registers the whole test binary as one test, run under the emulator.
function(qor_add_cross_tests target)
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES TIMEOUT 300)
endfunction()
