# tarvo_use_http_server(<test>...): the tests talk to one tests/tools/http_server.py,
# which a CTest fixture starts before the first of them and stops after the last.
# TARVO_HTTP_SERVER_DIR tells them where it keeps its port file ("port"), the
# folder it serves ("root") and its request log ("requests.log").
include_guard(GLOBAL)
set(TARVO_HTTP_SERVER_DIR ${CMAKE_BINARY_DIR}/http_server)
add_test(NAME http_server_start
         COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/http_server_ctl.sh start ${TARVO_HTTP_SERVER_DIR})
add_test(NAME http_server_stop
         COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/http_server_ctl.sh stop ${TARVO_HTTP_SERVER_DIR})
set_tests_properties(http_server_start PROPERTIES FIXTURES_SETUP http_server TIMEOUT 60)
set_tests_properties(http_server_stop PROPERTIES FIXTURES_CLEANUP http_server TIMEOUT 60)

function(tarvo_use_http_server)
  foreach(test ${ARGN})
    if(TEST ${test})
      set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED http_server)
      # Not the variable: a folder that includes this file after the first one does not see it.
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT TARVO_HTTP_SERVER_DIR=${CMAKE_BINARY_DIR}/http_server)
    endif()
  endforeach()
endfunction()
