# Installing on Linux and macOS, and the Linux release archives. `cmake --install`
# puts both programs in bin/, their manual pages in share/man/man1/, and the
# README with the docs/ it links to, the sample calibration, the copyright and
# the changelog in share/doc/fractrace-jogpad/; the `package` target packs that same tree as a
# .tar.gz and, on Linux, a .deb (cmake --build --preset programs --target package).
set(doc_dir share/doc/fractrace-jogpad)  # the Debian package's own doc folder
install(TARGETS fractrace jogpad RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/examples/stepcfg2.txt
  ${PROJECT_SOURCE_DIR}/cmake/debian/copyright DESTINATION ${doc_dir})
include(${CMAKE_CURRENT_LIST_DIR}/readme_docs.cmake)
install(FILES ${README_DOCS} DESTINATION ${doc_dir}/docs)

# The manual pages and the changelog are installed compressed, as Debian keeps
# them: gzip -9n stores no name or time, so every build packs the same bytes.
find_program(GZIP_COMMAND gzip REQUIRED)
set(release_dir ${PROJECT_BINARY_DIR}/release)
set(compressed_files)
function(add_compressed source name)
  add_custom_command(OUTPUT ${release_dir}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${release_dir}/${name}
    COMMAND ${GZIP_COMMAND} -9nf ${release_dir}/${name}
    DEPENDS ${source} VERBATIM)
  set(compressed_files ${compressed_files} ${release_dir}/${name}.gz PARENT_SCOPE)
endfunction()
add_compressed(${PROJECT_SOURCE_DIR}/docs/man/fractrace.1 fractrace.1)
add_compressed(${PROJECT_SOURCE_DIR}/docs/man/jogpad.1 jogpad.1)
# The package is its own upstream (a Debian "native" package), so the
# changelog is changelog.gz rather than changelog.Debian.gz.
add_compressed(${PROJECT_SOURCE_DIR}/cmake/debian/changelog changelog)
add_custom_target(release_files ALL DEPENDS ${compressed_files})
install(FILES ${release_dir}/fractrace.1.gz ${release_dir}/jogpad.1.gz DESTINATION share/man/man1)
install(FILES ${release_dir}/changelog.gz DESTINATION ${doc_dir})

string(TOLOWER "${CMAKE_SYSTEM_NAME}" release_system)
set(release_platform "${release_system}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_PACKAGE_VENDOR "fractrace and jogpad developers")
set(CPACK_PACKAGE_CONTACT "fractrace and jogpad developers <maintainers@fractrace-jogpad.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "plots a dragon curve on a two-axis step/direction machine, and jogs its motors")
set(CPACK_GENERATOR TGZ)

# The .deb, named NAME_VERSION_ARCH.deb as Debian names packages. Its library
# dependencies, with their least versions, are read from the programs by
# dpkg-shlibdeps (Debian's dpkg-dev), and CPack picks the programs out with
# `file`: without either there is no .deb, rather than a package step that
# fails or one whose dependencies carry no versions.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
  find_program(FILE_COMMAND file)
  if(DPKG_SHLIBDEPS AND FILE_COMMAND)
    list(APPEND CPACK_GENERATOR DEB)
  else()
    message(STATUS "No .deb from the package target: it needs dpkg-shlibdeps and file "
                   "(apt-get install dpkg-dev file); the .tar.gz is made all the same")
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The long description; the synopsis line is CPACK_PACKAGE_DESCRIPTION_SUMMARY.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "fractrace plots or mills a dragon curve from a calibration file and a short\noperator dialogue; jogpad moves the two motors by hand from the keyboard.\nBoth drive the X and Y stepper drivers through the step and direction\noutputs of a USB interface board. Without the board maker's library they\nrun on a simulated board that records, draws and reports what the machine\nwould do.")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/release_package.cmake)
