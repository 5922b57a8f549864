# telvane_add_gtest(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; each test case becomes a CTest test.
function(telvane_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} telvane_testsupport GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1")
endfunction()

# telvane_add_test_folder(<folder> LIBS <targets...>)
# Every <folder>/*_test.cpp becomes its own test program, so one broken suite never hides
# the others.
function(telvane_add_test_folder folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB test_files CONFIGURE_DEPENDS ${folder}/*_test.cpp)
  foreach(test_file IN LISTS test_files)
    get_filename_component(test_name ${test_file} NAME_WE)
    telvane_add_gtest(${test_name} SOURCES ${test_file} LIBS ${ARG_LIBS})
  endforeach()
endfunction()

# telvane_test_uses(<test> <DEFINE> <target> ...): the test finds each built program or
# plug-in by the path in DEFINE and is built after it. A test missing from this build is
# skipped, so a folder may name tests it does not always build.
function(telvane_test_uses test)
  if(NOT TARGET ${test})
    return()
  endif()
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs define target)
    target_compile_definitions(${test} PRIVATE ${define}="$<TARGET_FILE:${target}>")
    add_dependencies(${test} ${target})
  endwhile()
endfunction()
