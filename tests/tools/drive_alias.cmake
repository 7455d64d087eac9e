# tarvo_use_drive_alias(<test>): under Wine, the test is given a folder with a
# second drive letter (tests/tools/drive_alias.sh, one fixture for the build):
# TARVO_ALIAS_FOLDER by its own path, TARVO_ALIAS_DRIVE the other. Natively
# nothing: tests/support/folder_alias makes a symbolic link.
include_guard(GLOBAL)
if(WIN32)
  add_test(NAME drive_alias_start
           COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/drive_alias.sh start ${TARVO_WINE_DIR} T
                   ${CMAKE_BINARY_DIR}/alias_folder)
  add_test(NAME drive_alias_stop
           COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/drive_alias.sh stop ${TARVO_WINE_DIR} T
                   ${CMAKE_BINARY_DIR}/alias_folder)
  set_tests_properties(drive_alias_start PROPERTIES FIXTURES_SETUP drive_alias FIXTURES_REQUIRED wine TIMEOUT 60)
  set_tests_properties(drive_alias_stop PROPERTIES FIXTURES_CLEANUP drive_alias TIMEOUT 60)
endif()
# Computed at each call from the build's root, which every folder of the build shares.
function(tarvo_use_drive_alias test)
  if(NOT WIN32)
    return()
  endif()
  string(REPLACE "/" "\\" windows_folder "Z:${CMAKE_BINARY_DIR}/alias_folder")
  set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED drive_alias)
  set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK drive_alias)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "TARVO_ALIAS_FOLDER=${windows_folder}" "TARVO_ALIAS_DRIVE=T:")
endfunction()
