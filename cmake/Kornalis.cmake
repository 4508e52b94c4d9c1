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
# kx_add_library(<name> [INCLUDE_AS <path>] [EXCLUDE <regex...>] [LIBS <targets...>])
#   A static library from every .cpp/.h/.ui file of the calling folder (sub-folders
#   included), exposed with kx_expose_folder. EXCLUDE leaves out the files whose paths match
#   (a sub-folder or file that forms a library of its own). INCLUDE_AS exposes a sub-folder of
#   another library's folder under its full path ("reports/engine"), so that its headers keep
#   their names and the library sees nothing else of the folder above.
#
# kx_add_tests(<folder> [SUPPORT <target>] LIBS <targets...>)
#   One Qt Test executable per tst_*.cpp file of tests/<folder>, registered with CTest under
#   "<folder>/<name>", run headless. Called from tests/ only. SUPPORT: the shared test support
#   the tests link (kxtestsupport unless given).
#
# kx_add_pch_owner(<name>)
#   The target that compiles the shared precompiled header (cmake/pch.h) with the compile
#   flags of the calling folder. GCC uses a precompiled header only where the macros it
#   tests are defined the same way, so src/ (which forbids implicit casts from char strings)
#   and tests/ each compile it once; every library, program and test of the folder reuses
#   that one (kx_use_pch). Nothing happens when KX_USE_PCH is off.
#
# kx_use_pch(<target>)
#   Reuses the precompiled header of the calling folder's owner (KX_PCH_OWNER).

set(KX_PCH_HEADER "${CMAKE_SOURCE_DIR}/cmake/pch.h")

function(kx_add_pch_owner name)
  if(NOT KX_USE_PCH)
    return()
  endif()
  set(_src "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
  if(NOT EXISTS "${_src}")
    file(WRITE "${_src}" "// Compiles the shared precompiled header only.\n")
  endif()
  add_library(${name} STATIC "${_src}")
  # Qt's modules set the position-independent code flag that every user gets; the owner
  # must compile with the same flags as its users, so it links them too.
  target_link_libraries(${name} PRIVATE Qt6::Core ${ARGN})
  target_precompile_headers(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${KX_PCH_HEADER}>")
  set(KX_PCH_OWNER ${name} PARENT_SCOPE)
endfunction()

function(kx_use_pch target)
  if(KX_USE_PCH AND KX_PCH_OWNER)
    target_precompile_headers(${target} REUSE_FROM ${KX_PCH_OWNER})
  endif()
endfunction()

# Links `source` as <root>/<relpath> and puts <root> on the target's public include path.
function(_kx_link_include target root relpath source)
  get_filename_component(_dir "${root}/${relpath}" DIRECTORY)
  file(MAKE_DIRECTORY "${_dir}")
  if(NOT IS_SYMLINK "${root}/${relpath}")
    file(CREATE_LINK "${source}" "${root}/${relpath}" SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()

function(kx_expose_folder target folder)
  get_filename_component(_name "${folder}" NAME)
  _kx_link_include(${target} "${CMAKE_BINARY_DIR}/include/${_name}" "${_name}" "${folder}")
endfunction()

function(kx_add_library name)
  cmake_parse_arguments(ARG "" "INCLUDE_AS" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.ui")
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  foreach(_ex IN LISTS ARG_EXCLUDE)
    list(FILTER _src EXCLUDE REGEX "${_ex}")
  endforeach()
  add_library(${name} STATIC ${_src})
  if(ARG_INCLUDE_AS)
    _kx_link_include(${name} "${CMAKE_BINARY_DIR}/include/${name}" "${ARG_INCLUDE_AS}"
                     "${CMAKE_CURRENT_SOURCE_DIR}")
  else()
    kx_expose_folder(${name} "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  kx_use_pch(${name})
endfunction()

function(kx_add_tests _folder)
  cmake_parse_arguments(ARG "" "SUPPORT" "LIBS" ${ARGN})
  if(NOT ARG_SUPPORT)
    set(ARG_SUPPORT kxtestsupport)
  endif()
  set(_dir "${CMAKE_CURRENT_SOURCE_DIR}/${_folder}")
  # The time limit only ends a test that hangs. The sanitizer build (debug, instrumented) runs
  # the longest tests three to five times slower than the release build, more on a busy
  # machine, so it gets a longer one.
  if(KX_SANITIZE)
    set(_timeout 900)
  else()
    set(_timeout 300)
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS "${_dir}/tst_*.cpp")
  file(GLOB _support CONFIGURE_DEPENDS "${_dir}/support_*.cpp" "${_dir}/support_*.h")
  # The support sources of a folder are compiled once into a library of their own
  # (kxtest_<folder>), which the folder's tests link and other folders may link too.
  # a folder below another ("reports/engine") names its targets with "_" ("reports_engine_...")
  string(REPLACE "/" "_" _prefix "${_folder}")
  set(_supportlib "")
  if(_support)
    set(_supportlib "kxtest_${_prefix}")
    add_library(${_supportlib} STATIC ${_support})
    target_include_directories(${_supportlib} PUBLIC "${_dir}")
    target_link_libraries(${_supportlib} PUBLIC ${ARG_LIBS} ${ARG_SUPPORT} Qt6::Test)
    kx_use_pch(${_supportlib})
  endif()
  foreach(_t IN LISTS _tests)
    get_filename_component(_n "${_t}" NAME_WE)
    set(_target "${_prefix}_${_n}")
    add_executable(${_target} "${_t}")
    target_link_libraries(${_target} PRIVATE ${_supportlib} ${ARG_LIBS} ${ARG_SUPPORT} Qt6::Test)
    kx_use_pch(${_target})
    add_test(NAME "${_folder}/${_n}" COMMAND ${_target})
    set_tests_properties("${_folder}/${_n}" PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KX_TEST_SOURCE_DIR=${_dir};KX_TEST_LOCK_DIR=${CMAKE_BINARY_DIR}/test-locks/${_target}"
      TIMEOUT ${_timeout})
  endforeach()
endfunction()
