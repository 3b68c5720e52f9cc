# One static library per layer: its sources are every .cpp/.h in the folder
# tree, so adding a file needs no edit here.
function(zelvo_layer name)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(_cpp ${_srcs})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(NOT _cpp)
    # A layer that has only headers so far still links as a library.
    set(_empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${_empty} "// no sources yet\n")
    list(APPEND _srcs ${_empty})
  endif()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
endfunction()

# One test executable per tests/<layer>/tst_<name>.cpp; support code in
# tests/support is linked into every test.
function(zelvo_tests_in dir)
  cmake_parse_arguments(ARG "" "LABEL;LOCK" "LINK;ENV" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/tst_*.cpp)
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    set(_target ${dir}_${_n})
    add_executable(${_target} ${_t})
    target_link_libraries(${_target} PRIVATE zelvo_testsupport ${ARG_LINK})
    add_test(NAME ${dir}/${_n} COMMAND ${_target})
    set_tests_properties(${dir}/${_n} PROPERTIES
      ENVIRONMENT "ZELVO_FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/fixtures;${ARG_ENV}"
      TIMEOUT 300)
    if(ARG_LOCK)
      set_tests_properties(${dir}/${_n} PROPERTIES RESOURCE_LOCK ${ARG_LOCK})
    endif()
  endforeach()
endfunction()
