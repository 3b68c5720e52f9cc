# Builds for shipping (Release, MinSizeRel) link every layer statically.
# The others (the tests' RelWithDebInfo, Debug) make every layer a shared
# library: linked statically, each test program carried its own copy of the
# code and its debug information, over 200 MB apiece.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  set(ZELVO_LIBRARY_TYPE STATIC)
else()
  set(ZELVO_LIBRARY_TYPE SHARED)
endif()

# A layer's files compile together in batches (a unity build): most of a
# file's build time went to parsing the Qt headers it shares with its
# neighbours. Off for a folder whose files cannot share one scope.
option(ZELVO_UNITY "Compile each layer's files together in batches" ON)
set(ZELVO_UNITY_BATCH 24 CACHE STRING "Source files per compiled batch")

# One library per layer: its sources are every .cpp/.h in the folder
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
  add_library(${name} ${ZELVO_LIBRARY_TYPE} ${_srcs})
  set_target_properties(${name} PROPERTIES
    UNITY_BUILD ${ZELVO_UNITY} UNITY_BUILD_BATCH_SIZE ${ZELVO_UNITY_BATCH})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
endfunction()

# One test program per tests/<dir>, named tests_<dir> with "/" as "_",
# built from every tst_<name>.cpp there (each registers its main, see
# tests/support/testmain.h); ctest still runs each file's test on its own
# as <dir>/tst_<name>. Support code in tests/support is linked into every
# program. The files of a folder compile together in batches (a unity
# build): they share their heavy headers, whose parsing was most of each
# test's build time.
#
# SUBDIRS names sub-folders whose tests join the folder's program (a big
# area's tests kept by concern); ctest names them by their path all the same.
# OWN_DISPLAY runs each test on an Xvfb display of its own
# (tests/support/with-display), so that window tests run side by side. A
# program whose code reaches the secret service (it links zelvo_data) keeps
# its tests' entries apart on the run's keyring (zelvo_testkeyring).
function(zelvo_tests_in dir)
  cmake_parse_arguments(ARG "OWN_DISPLAY" "LABEL;LOCK" "LINK;ENV;SUBDIRS" ${ARGN})
  set(_globs ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/tst_*.cpp)
  foreach(_sub ${ARG_SUBDIRS})
    list(APPEND _globs ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${_sub}/tst_*.cpp)
  endforeach()
  file(GLOB _tests CONFIGURE_DEPENDS ${_globs})
  list(SORT _tests)
  string(REPLACE "/" "_" _prefix ${dir})
  set(_target tests_${_prefix})
  add_executable(${_target} ${_tests})
  target_link_libraries(${_target} PRIVATE zelvo_testmain zelvo_testsupport ${ARG_LINK})
  # Everything the program links, through the libraries' own links.
  set(_seen "")
  set(_next ${ARG_LINK})
  while(_next)
    list(POP_FRONT _next _lib)
    if(TARGET ${_lib} AND NOT _lib IN_LIST _seen)
      list(APPEND _seen ${_lib})
      get_target_property(_deps ${_lib} INTERFACE_LINK_LIBRARIES)
      if(_deps)
        list(APPEND _next ${_deps})
      endif()
    endif()
  endwhile()
  if(zelvo_data IN_LIST _seen)
    target_link_libraries(${_target} PRIVATE zelvo_testkeyring)
  endif()
  set_target_properties(${_target} PROPERTIES
    UNITY_BUILD ${ZELVO_UNITY} UNITY_BUILD_BATCH_SIZE ${ZELVO_UNITY_TEST_BATCH})
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    file(RELATIVE_PATH _rel ${CMAKE_CURRENT_SOURCE_DIR} ${_t})
    string(REGEX REPLACE "\\.cpp$" "" _name ${_rel})
    if(ARG_OWN_DISPLAY)
      add_test(NAME ${_name} COMMAND ${CMAKE_SOURCE_DIR}/tests/support/with-display $<TARGET_FILE:${_target}> ${_n})
    else()
      add_test(NAME ${_name} COMMAND ${_target} ${_n})
    endif()
    set_tests_properties(${_name} PROPERTIES
      ENVIRONMENT "ZELVO_FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/fixtures;${ARG_ENV}"
      TIMEOUT 300
      # A failure even where the test passed: a fault of the QML (a binding
      # loop, or a script error that left a view half-made), or the test
      # account's password in any line the program or libmpv wrote.
      FAIL_REGULAR_EXPRESSION "Binding loop detected;TypeError: ;ReferenceError: ;Unable to assign ;demo-pass")
    if(ARG_LOCK)
      set_tests_properties(${_name} PROPERTIES RESOURCE_LOCK ${ARG_LOCK})
    endif()
  endforeach()
endfunction()

# One library and QML module per user-interface folder: every
# .cpp/.h and .qml in the folder (not below it) and everything under its
# assets/, so adding a file needs no edit here. A QML file whose first lines
# hold "pragma Singleton" is registered as one. IMPORTS names the modules
# the folder's QML uses, LINK their libraries; both must lie below it:
# app → screen areas → shell → adult, playback → kit.
function(zelvo_qml_module name uri)
  cmake_parse_arguments(ARG "" "" "LINK;IMPORTS" ${ARGN})
  # C++ may sit in sub-folders by concern (a folder with a CMakeLists.txt of
  # its own is another module and stays out); the QML stays at the root,
  # where the module's types see each other without an import.
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB_RECURSE _own LIST_DIRECTORIES false RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(_o ${_own})
    get_filename_component(_od ${_o} DIRECTORY)
    list(FILTER _srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${_od}/")
  endforeach()
  list(FILTER _srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/assets/")
  list(FILTER _srcs EXCLUDE REGEX "/main_[a-z]+\\.cpp$")
  file(GLOB _qml RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qml)
  list(SORT _qml)
  foreach(_q ${_qml})
    file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${_q} _pragma LIMIT_COUNT 5 REGEX "^pragma Singleton")
    if(_pragma)
      set_source_files_properties(${_q} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
    endif()
  endforeach()
  file(GLOB_RECURSE _assets RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/assets/*)
  string(REPLACE "." "/" _path ${uri})

  add_library(${name} ${ZELVO_LIBRARY_TYPE})
  set_target_properties(${name} PROPERTIES
    UNITY_BUILD ${ZELVO_UNITY} UNITY_BUILD_BATCH_SIZE ${ZELVO_UNITY_BATCH})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  # Qt's generated type registration includes each header by its bare name.
  set(_dirs)
  foreach(_s ${_srcs})
    get_filename_component(_d ${_s} DIRECTORY)
    list(APPEND _dirs ${_d})
  endforeach()
  list(REMOVE_DUPLICATES _dirs)
  target_include_directories(${name} PRIVATE ${_dirs})
  target_link_libraries(${name} PUBLIC ${ARG_LINK} Qt6::Gui Qt6::Qml Qt6::Quick Qt6::QuickControls2)
  qt_add_qml_module(${name}
    URI ${uri}
    VERSION 1.0
    NO_PLUGIN
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${_path}
    SOURCES ${_srcs}
    QML_FILES ${_qml}
    RESOURCES ${_assets}
    DEPENDENCIES QtQuick ${ARG_IMPORTS})
  # The QML is compiled to byte code only: its functions compiled to C++ took
  # a sixth of the whole build, and the interface spends its time in bindings
  # and the scene graph, not in QML functions.
  set_target_properties(${name} PROPERTIES QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
endfunction()
