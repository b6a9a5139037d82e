# The Windows release zip: both programs, the sample calibration, the README and
# the docs/ it links to, and in preview/ the two programs on the simulated board
# with a text that says so; one zip per architecture, made by the `package`
# target (cmake --build --preset mingw-x64 --target package).
set(release_programs fractrace)
if(TARGET jogpad)
  list(APPEND release_programs jogpad)
endif()
install(TARGETS ${release_programs} RUNTIME DESTINATION .)
install(TARGETS fractrace_preview jogpad_preview RUNTIME DESTINATION preview)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/windows_preview_readme.txt DESTINATION preview
  RENAME README.txt)
install(FILES ${PROJECT_SOURCE_DIR}/examples/stepcfg2.txt ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION .)
include(${CMAKE_CURRENT_LIST_DIR}/readme_docs.cmake)
install(FILES ${README_DOCS} DESTINATION docs)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(release_platform win64)
else()
  set(release_platform win32)
endif()
set(CPACK_GENERATOR ZIP)
include(${CMAKE_CURRENT_LIST_DIR}/release_package.cmake)
