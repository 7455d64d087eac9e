# tarvo_use_signing_sample(<target>...): key pairs and signed documents that the
# openssl tool makes at build time (tests/tools/make_signing_sample.py; no key is
# kept in the sources), found through the generated signing_sample.h (a Z: path
# under Wine, where the Linux root is drive Z:).
include_guard(GLOBAL)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TARVO_SIGNING_SAMPLE ${CMAKE_BINARY_DIR}/signing_sample)
add_custom_command(
  OUTPUT ${TARVO_SIGNING_SAMPLE}/message.sig
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/tools/make_signing_sample.py ${TARVO_SIGNING_SAMPLE}
  DEPENDS ${PROJECT_SOURCE_DIR}/tests/tools/make_signing_sample.py
  COMMENT "Making key pairs and signatures with openssl")
add_custom_target(signing_sample DEPENDS ${TARVO_SIGNING_SAMPLE}/message.sig)
string(REPLACE "/" "\\\\" signing_sample_program_path "${TARVO_SIGNING_SAMPLE}")
if(WIN32)
  set(signing_sample_program_path "Z:${signing_sample_program_path}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/signing_sample.h.in ${CMAKE_BINARY_DIR}/signing_sample/generated/signing_sample.h @ONLY)

function(tarvo_use_signing_sample)
  foreach(target ${ARGN})
    if(TARGET ${target})
      target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/signing_sample/generated)
      add_dependencies(${target} signing_sample)
    endif()
  endforeach()
endfunction()
