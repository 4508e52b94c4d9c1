# Helpers shared by all folders.
#
# Layers: every folder of src/ is one library, and its files are included as
# "<folder>/<file>.h" ("base/money.h", "domain/data.h"). A library's include path holds only a
# folder of the build tree with a link named <folder> to its own source folder
# (kx_expose_folder), plus what the libraries it links expose. So a library sees its own
# headers and those of the libraries below it; including a header of a library above it fails
# to compile ("No such file or directory").
#
# kx_expose_folder(<target> <source folder>)
#   Puts the folder on the target's public include path under its own name.
#
# kx_add_library(<name> [LIBS <targets...>])
#   A static library from every .cpp/.h/.ui file of the calling folder (sub-folders
#   included), exposed with kx_expose_folder.
#
# kx_add_tests(<folder> LIBS <targets...>)
#   One Qt Test executable per tst_*.cpp file of tests/<folder>, registered with CTest under
#   "<folder>/<name>", run headless. Called from tests/ only.

function(kx_expose_folder target folder)
  get_filename_component(_name "${folder}" NAME)
  set(_root "${CMAKE_BINARY_DIR}/include/${_name}")
  file(MAKE_DIRECTORY "${_root}")
  if(NOT IS_SYMLINK "${_root}/${_name}")
    file(CREATE_LINK "${folder}" "${_root}/${_name}" SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC "${_root}")
endfunction()

function(kx_add_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.ui")
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${_src})
  kx_expose_folder(${name} "${CMAKE_CURRENT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

function(kx_add_tests _folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(_dir "${CMAKE_CURRENT_SOURCE_DIR}/${_folder}")
  file(GLOB _tests CONFIGURE_DEPENDS "${_dir}/tst_*.cpp")
  file(GLOB _support CONFIGURE_DEPENDS "${_dir}/support_*.cpp" "${_dir}/support_*.h")
  # The support sources of a folder are compiled once into a library of their own
  # (kxtest_<folder>), which the folder's tests link and other folders may link too.
  set(_supportlib "")
  if(_support)
    set(_supportlib "kxtest_${_folder}")
    add_library(${_supportlib} STATIC ${_support})
    target_include_directories(${_supportlib} PUBLIC "${_dir}")
    target_link_libraries(${_supportlib} PUBLIC ${ARG_LIBS} kxtestsupport Qt6::Test)
  endif()
  foreach(_t IN LISTS _tests)
    get_filename_component(_n "${_t}" NAME_WE)
    set(_target "${_folder}_${_n}")
    add_executable(${_target} "${_t}")
    target_link_libraries(${_target} PRIVATE ${_supportlib} ${ARG_LIBS} kxtestsupport Qt6::Test)
    add_test(NAME "${_folder}/${_n}" COMMAND ${_target})
    set_tests_properties("${_folder}/${_n}" PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KX_TEST_SOURCE_DIR=${_dir};KX_TEST_LOCK_DIR=${CMAKE_BINARY_DIR}/test-locks/${_target}"
      TIMEOUT 300)
  endforeach()
endfunction()
