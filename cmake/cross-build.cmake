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

find_path(QOR_HOST_FMT_INCLUDE fmt/format.h PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(QOR_CROSS_INCLUDE ${CMAKE_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${QOR_CROSS_INCLUDE})
file(CREATE_LINK ${QOR_HOST_FMT_INCLUDE}/fmt ${QOR_CROSS_INCLUDE}/fmt SYMBOLIC)
add_library(qor_fmt_header_only INTERFACE)
target_include_directories(qor_fmt_header_only SYSTEM INTERFACE ${QOR_CROSS_INCLUDE})
target_compile_definitions(qor_fmt_header_only INTERFACE FMT_HEADER_ONLY=1)
add_library(fmt::fmt ALIAS qor_fmt_header_only)

find_path(QOR_HOST_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(CREATE_LINK ${QOR_HOST_JSON_INCLUDE}/nlohmann ${QOR_CROSS_INCLUDE}/nlohmann SYMBOLIC)
add_library(qor_json_header_only INTERFACE)
target_include_directories(qor_json_header_only SYSTEM INTERFACE ${QOR_CROSS_INCLUDE})
add_library(nlohmann_json::nlohmann_json ALIAS qor_json_header_only)

find_path(QOR_HOST_BOOST_INCLUDE boost/regex.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(CREATE_LINK ${QOR_HOST_BOOST_INCLUDE}/boost ${QOR_CROSS_INCLUDE}/boost SYMBOLIC)
add_library(qor_boost_header_only INTERFACE)
target_include_directories(qor_boost_header_only SYSTEM INTERFACE ${QOR_CROSS_INCLUDE})
add_library(Boost::headers ALIAS qor_boost_header_only)

find_path(QOR_HOST_TOML_INCLUDE toml++/toml.h PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(CREATE_LINK ${QOR_HOST_TOML_INCLUDE}/toml++ ${QOR_CROSS_INCLUDE}/toml++ SYMBOLIC)
add_library(qor_toml_header_only INTERFACE)
target_include_directories(qor_toml_header_only SYSTEM INTERFACE ${QOR_CROSS_INCLUDE})
target_compile_definitions(qor_toml_header_only INTERFACE TOML_HEADER_ONLY=1)
add_library(tomlplusplus::tomlplusplus ALIAS qor_toml_header_only)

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
