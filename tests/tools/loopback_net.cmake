# tarvo_loopback_net(<var>): "127.a.b", three bytes of 127.0.0.0/8 that belong
# to this build tree, so that tests of two trees on one machine, which need
# fixed ports such as 80, never meet on an address.
include_guard(GLOBAL)
function(tarvo_loopback_net var)
  string(MD5 tree_hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${tree_hash}" 0 2 byte_a)
  string(SUBSTRING "${tree_hash}" 2 2 byte_b)
  math(EXPR byte_a "0x${byte_a} % 254 + 1")
  math(EXPR byte_b "0x${byte_b}")
  set(${var} 127.${byte_a}.${byte_b} PARENT_SCOPE)
endfunction()
