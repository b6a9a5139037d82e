# Installing on Linux and macOS, and the Linux release archives. `cmake --install`
# puts both programs in bin/ and the README with the sample calibration in
# share/doc/fractrace-jogpad/; the `package` target packs that same tree as a
# .tar.gz and, on Linux, a .deb (cmake --build --preset programs --target package).
set(doc_dir share/doc/fractrace-jogpad)  # the Debian package's own doc folder
install(TARGETS fractrace jogpad RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/examples/stepcfg2.txt
  DESTINATION ${doc_dir})

string(TOLOWER "${CMAKE_SYSTEM_NAME}" release_system)
set(CPACK_PACKAGE_NAME fractrace-jogpad)
set(CPACK_PACKAGE_VENDOR "fractrace and jogpad developers")
set(CPACK_PACKAGE_CONTACT "fractrace and jogpad developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "plots a dragon curve on a two-axis step/direction machine, and jogs its motors")
set(CPACK_PACKAGE_FILE_NAME
  "fractrace-jogpad-${PROJECT_VERSION}-${release_system}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_GENERATOR TGZ)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  list(APPEND CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "fractrace plots or mills a dragon curve from a calibration file and a short\noperator dialogue; jogpad moves the two motors by hand from the keyboard.\nWithout the board maker's library both run on a simulated board that records,\ndraws and reports what the machine would do.")
  # The library dependencies as dpkg-shlibdeps reads them from the programs
  # (Debian's dpkg-dev); without it, the libraries every g++ build links.
  find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  endif()
endif()
include(CPack)
