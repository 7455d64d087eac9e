# tarvo_use_small_volume(<test>...): the tests fill a 1 MiB tmpfs that a CTest
# fixture mounts before the first of them and unmounts after the last; one of
# them at a time. TARVO_SMALL_VOLUME names it (a Z: path under Wine).
include_guard(GLOBAL)
set(TARVO_SMALL_VOLUME_DIR ${CMAKE_BINARY_DIR}/small_volume)
add_test(NAME small_volume_mount
         COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/small_volume.sh mount ${TARVO_SMALL_VOLUME_DIR} 1m)
add_test(NAME small_volume_unmount
         COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/small_volume.sh unmount ${TARVO_SMALL_VOLUME_DIR})
set_tests_properties(small_volume_mount PROPERTIES FIXTURES_SETUP small_volume TIMEOUT 60)
set_tests_properties(small_volume_unmount PROPERTIES FIXTURES_CLEANUP small_volume TIMEOUT 60)

function(tarvo_use_small_volume)
  set(volume "${CMAKE_BINARY_DIR}/small_volume/volume")
  if(WIN32)
    set(volume "Z:${volume}")
  endif()
  string(REPLACE "/" "\\" volume "${volume}")
  foreach(test ${ARGN})
    if(TEST ${test})
      set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED small_volume)
      set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK small_volume)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "TARVO_SMALL_VOLUME=${volume}")
    endif()
  endforeach()
endfunction()
