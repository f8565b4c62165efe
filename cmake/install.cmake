# Install rules and packaging. `cmake --install` puts the programs in bin/,
# their manual pages in share/man/man1/ and the bash completions in
# share/bash-completion/completions/; `cpack` (run in the build directory)
# builds a .deb of the same tree on Linux, a .zip elsewhere.
include(GNUInstallDirs)

install(TARGETS qor-uploader qor-zbin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(NOT WIN32)
  set(QOR_PROGRAMS qor-uploader qor-zbin)
  if(QOR_LINUX)
    install(TARGETS qor-board-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND QOR_PROGRAMS qor-board-sim)
  endif()

  # The pages carry the project version in their title line; they are
  # compressed as distributions ship them when gzip is at hand.
  find_program(QOR_GZIP gzip)
  set(QOR_MAN_PAGES)
  foreach(program ${QOR_PROGRAMS})
    set(VERSION ${PROJECT_VERSION})
    set(page ${PROJECT_BINARY_DIR}/doc/${program}.1)
    configure_file(${PROJECT_SOURCE_DIR}/doc/${program}.1 ${page} @ONLY)
    if(QOR_GZIP)
      add_custom_command(OUTPUT ${page}.gz
        COMMAND ${QOR_GZIP} -9 -n -c ${page} > ${page}.gz
        DEPENDS ${page}
        VERBATIM)
      set(page ${page}.gz)
    endif()
    list(APPEND QOR_MAN_PAGES ${page})
  endforeach()
  unset(VERSION)
  add_custom_target(qor-man-pages ALL DEPENDS ${QOR_MAN_PAGES})
  install(FILES ${QOR_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  list(TRANSFORM QOR_PROGRAMS PREPEND ${PROJECT_SOURCE_DIR}/completion/
       OUTPUT_VARIABLE QOR_COMPLETIONS)
  install(FILES ${QOR_COMPLETIONS}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
endif()

set(CPACK_PACKAGE_NAME qor-uploader)
set(CPACK_PACKAGE_VENDOR "qor-uploader developers")
set(CPACK_PACKAGE_CONTACT "qor-uploader developers <qor-uploader@localhost>"
    CACHE STRING "Maintainer of the packages (name <address>)")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "upload programs to a QOR bootloader board and talk to it over a serial line")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "qor-uploader resets and identifies a development board running the QOR serial\n"
    "bootloader, uploads Z-bin programs into its memory or flash, reads memory and\n"
    "flash as hex dumps, clears, checks and starts code, and can then turn into an\n"
    "interactive serial terminal on the same line. qor-board-sim simulates such a\n"
    "board on a pseudo-terminal; qor-zbin shows program files and converts Intel\n"
    "HEX, S-record and ELF files into Z-bin files.")
set(CPACK_STRIP_FILES ON)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
  # dpkg-shlibdeps (package dpkg-dev) reads the libraries the programs really
  # link and their minimum versions. Without it, name them: the fmt library's
  # package carries its major version (libfmt9 on bookworm).
  find_program(QOR_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(QOR_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    string(REGEX MATCH "^[0-9]+" QOR_FMT_MAJOR "${fmt_VERSION}")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libfmt${QOR_FMT_MAJOR}, libgcc-s1, libstdc++6")
  endif()
else()
  set(CPACK_GENERATOR ZIP)
endif()

include(CPack)
