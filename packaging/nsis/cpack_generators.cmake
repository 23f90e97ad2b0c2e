# Read by cpack for each generator: the installer is stlview-VERSION-setup.exe,
# the archive keeps its stlview-VERSION-win32.zip.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "stlview-${CPACK_PACKAGE_VERSION}-setup")
endif()
