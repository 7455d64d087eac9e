# tarvo_use_tls_servers(<test>...): the HTTPS tests' world, made when the tests
# run: a private CA and certificates (tests/tools/make_tls_certs.sh) and one
# test server over HTTPS per certificate (good, selfsigned, wrongname,
# untrusted), on 127.0.0.1 (reached as localhost) and a port of this build
# tree, TARVO_TLS_PORT_<name>, so that a program's built-in address can name
# it. The tests find it all below TARVO_TLS_DIR: certs/, <name>/port and
# <name>/root, the folder the server serves.
set(TARVO_TLS_DIR ${CMAKE_BINARY_DIR}/tls)
set(TARVO_TLS_SERVERS good selfsigned wrongname untrusted)
string(MD5 tls_tree_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${tls_tree_hash}" 0 3 tls_tree_hash)
math(EXPR tls_port "20000 + (0x${tls_tree_hash} % 1000) * 8")
foreach(name ${TARVO_TLS_SERVERS})
  set(TARVO_TLS_PORT_${name} ${tls_port})
  math(EXPR tls_port "${tls_port} + 1")
endforeach()
include_guard(GLOBAL)
add_test(NAME tls_certs_make COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/make_tls_certs.sh ${TARVO_TLS_DIR}/certs)
set_tests_properties(tls_certs_make PROPERTIES FIXTURES_SETUP tls_certs TIMEOUT 60)
foreach(name ${TARVO_TLS_SERVERS})
  add_test(NAME tls_server_${name}_start
           COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/http_server_ctl.sh start ${TARVO_TLS_DIR}/${name} 127.0.0.1 ${TARVO_TLS_PORT_${name}}
                   ${TARVO_TLS_DIR}/certs/${name}.pem ${TARVO_TLS_DIR}/certs/${name}.key)
  add_test(NAME tls_server_${name}_stop
           COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/http_server_ctl.sh stop ${TARVO_TLS_DIR}/${name})
  set_tests_properties(tls_server_${name}_start PROPERTIES FIXTURES_SETUP tls_servers FIXTURES_REQUIRED tls_certs
                       TIMEOUT 60)
  set_tests_properties(tls_server_${name}_stop PROPERTIES FIXTURES_CLEANUP tls_servers TIMEOUT 60)
endforeach()

function(tarvo_use_tls_servers)
  string(REPLACE "/" "\\\\" program_path "${CMAKE_BINARY_DIR}/tls")
  if(WIN32)
    set(program_path "Z:${program_path}")
  endif()
  foreach(test ${ARGN})
    if(TEST ${test})
      set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED tls_servers)
    endif()
    if(TARGET ${test})
      # A program path: Z: and backslashes under Wine.
      target_compile_definitions(${test} PRIVATE "TARVO_TLS_DIR=\"${program_path}\"")
    endif()
  endforeach()
endfunction()
