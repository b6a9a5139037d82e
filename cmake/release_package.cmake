# What every release archive shares, included last by the platform's release file
# once it has set CPACK_GENERATOR and `release_platform`, the part of the
# archive's name after the version (linux-x86_64, win64, ...).
set(CPACK_PACKAGE_NAME fractrace-jogpad)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${release_platform}")
set(CPACK_STRIP_FILES TRUE)
include(CPack)
