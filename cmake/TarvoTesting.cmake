# GoogleTest: the system's build on Linux; for MinGW, built from the sources of
# Debian's googletest package.
if(WIN32)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Every Win32 test runs under Wine, in one private prefix that a CTest fixture
  # prepares (prefix, display, one persistent wineserver) and tears down.
  set(TARVO_WINE_DIR ${CMAKE_BINARY_DIR}/wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/wine-run.sh ${TARVO_WINE_DIR})
  add_test(NAME wine_setup COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-env.sh start ${TARVO_WINE_DIR})
  add_test(NAME wine_cleanup COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-env.sh stop ${TARVO_WINE_DIR})
  set_tests_properties(wine_setup PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(wine_cleanup PROPERTIES FIXTURES_CLEANUP wine)
else()
  find_package(GTest REQUIRED)
endif()

# tarvo_add_test(<name> SOURCES <files>... [LIBS <targets>...] [LOCKS <names>...]
#                [NATIVE_ONLY] [WIN32_ONLY] [THREADS] [TIMEOUT <seconds>] [ENVIRONMENT <k=v>...])
# One GoogleTest program, run as one CTest test (natively, or under Wine).
# LOCKS names shared resources (a registry key every test of it writes, a fixed
# port) so that CTest never runs two holders at once. THREADS marks a program
# whose cases run threads of the code under test: the ThreadSanitizer build
# (preset tsan) builds and runs those alone, through the label "threads" and
# the target threaded_tests.
function(tarvo_add_test name)
  cmake_parse_arguments(ARG "NATIVE_ONLY;WIN32_ONLY;THREADS" "TIMEOUT" "SOURCES;LIBS;LOCKS;ENVIRONMENT" ${ARGN})
  if((ARG_NATIVE_ONLY AND WIN32) OR (ARG_WIN32_ONLY AND NOT WIN32))
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tarvo_test_support ${ARG_LIBS} GTest::gmock GTest::gtest)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_LOCKS}")
  endif()
  if(ARG_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(WIN32)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
  if(ARG_THREADS)
    set_tests_properties(${name} PROPERTIES LABELS threads)
    if(NOT TARGET threaded_tests)
      add_custom_target(threaded_tests)
    endif()
    add_dependencies(threaded_tests ${name})
  endif()
endfunction()
