# tarvo_key_pair(<folder> <name>): a P-256 key pair made by the openssl tool when
# CMake configures (a program built with the public key needs it then):
# <folder>/<name>.pem (private, owner only) and <folder>/<name>.pub. Made once per
# build tree; never kept in the sources.
include_guard(GLOBAL)
find_program(TARVO_OPENSSL openssl REQUIRED)

function(tarvo_key_pair folder name)
  if(EXISTS ${folder}/${name}.pub)
    return()
  endif()
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${TARVO_OPENSSL} genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ${folder}/${name}.pem
                  COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
  file(CHMOD ${folder}/${name}.pem PERMISSIONS OWNER_READ OWNER_WRITE)
  execute_process(COMMAND ${TARVO_OPENSSL} pkey -in ${folder}/${name}.pem -pubout -out ${folder}/${name}.pub
                  COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
endfunction()
