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
# kx_add_tests(<folder> [SUPPORT <target>] LIBS <targets...> [ALONE <tests...>])
#   Every tst_*.cpp file of tests/<folder> is one Qt Test test, registered with CTest under
#   "<folder>/<name>", run headless. Several tests of a folder share one executable
#   (<folder>_tests<i>, cmake/TestBatch.cmake), which CTest starts with the test's name
#   first; ALONE names tests that keep an executable of their own (<folder>_<name>).
#   Called from tests/ only. SUPPORT: the shared test support the tests link (kxtestsupport
#   unless given). Every test program also links the watchdog (kxtestwatchdog,
#   tests/support/watchdog.h), which prints the stacks of a test shortly before its time limit;
#   the limit reaches it in KX_TEST_TIMEOUT (tests/CMakeLists.txt).
#   kx_test_program() names the executable of a test.
#
# kx_test_entry(<folder> <test> <entry> <parts...>)
#   Runs the named parts of tests/<folder>/<test>.cpp ("function", or "function:row" for one
#   data row) as a CTest entry of their own, "<folder>/<test>_<entry>", beside the test's main
#   entry, which leaves them out (KX_TEST_LEAVE_OUT, tests/support/testbatch.h). For a test
#   whose functions together run too long for one entry on a small busy machine: each entry
#   ends well within the time limit, and the entries run side by side. Tests of a shared
#   program only (not ALONE).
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
  cmake_parse_arguments(ARG "" "INCLUDE_AS" "LIBS;EXCLUDE;OWN_UNIT" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.ui")
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  foreach(_ex IN LISTS ARG_EXCLUDE)
    list(FILTER _src EXCLUDE REGEX "${_ex}")
  endforeach()
  add_library(${name} STATIC ${_src})
  foreach(_own IN LISTS ARG_OWN_UNIT)
    set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/${_own}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  if(ARG_INCLUDE_AS)
    _kx_link_include(${name} "${CMAKE_BINARY_DIR}/include/${name}" "${ARG_INCLUDE_AS}"
                     "${CMAKE_CURRENT_SOURCE_DIR}")
  else()
    kx_expose_folder(${name} "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS "${CMAKE_CURRENT_SOURCE_DIR}"
                        UNITY_BUILD ${KX_UNITY} UNITY_BUILD_BATCH_SIZE 8)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  kx_use_pch(${name})
endfunction()

# The most tests one program holds. Compiling a test is mostly reading the headers of Qt and
# of the libraries it tests; a program of several tests reads them once.
set(KX_TESTS_PER_PROGRAM 8 CACHE STRING "Most tests compiled into one test program")

function(kx_add_tests _folder)
  cmake_parse_arguments(ARG "" "SUPPORT" "LIBS;ALONE" ${ARGN})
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
  list(SORT _tests)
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

  # The tests of the folder in programs of up to KX_TESTS_PER_PROGRAM tests each (in the
  # order of their names), except those named ALONE: a test that specialises a template of
  # another namespace at file level (QTest::toString) cannot be compiled in a namespace of its
  # own and keeps a program of its own.
  set(_shared "")
  set(_alone "")
  foreach(_t IN LISTS _tests)
    get_filename_component(_n "${_t}" NAME_WE)
    if(_n IN_LIST ARG_ALONE)
      list(APPEND _alone "${_t}")
    else()
      list(APPEND _shared "${_t}")
    endif()
  endforeach()
  list(LENGTH _shared _count)
  set(_programs 0)
  if(_count GREATER 0)
    math(EXPR _programs "(${_count} + ${KX_TESTS_PER_PROGRAM} - 1) / ${KX_TESTS_PER_PROGRAM}")
  endif()
  set(_index 0)
  foreach(_t IN LISTS _shared)
    # spread evenly: program i holds the tests i*count/programs ... (i+1)*count/programs - 1
    math(EXPR _p "${_index} * ${_programs} / ${_count}")
    list(APPEND _members_${_p} "${_t}")
    math(EXPR _index "${_index} + 1")
  endforeach()

  set(_all "")
  if(_programs GREATER 0)
    math(EXPR _last "${_programs} - 1")
    foreach(_p RANGE ${_last})
      set(_target "${_prefix}_tests${_p}")
      set(_gen "${CMAKE_CURRENT_BINARY_DIR}/${_target}_gen")
      set(_list "${_gen}/tests.txt")
      string(JOIN "\n" _listtext ${_members_${_p}})
      file(CONFIGURE OUTPUT "${_list}" CONTENT "${_listtext}\n" @ONLY)
      # moc needs no headers to read a test: it finds the test's class by its keywords, and
      # the compiler reads its output in the test's own unit
      set(_mocs "")
      foreach(_t IN LISTS _members_${_p})
        get_filename_component(_n "${_t}" NAME_WE)
        add_custom_command(OUTPUT "${_gen}/${_n}.moc"
          COMMAND Qt6::moc "${_t}" -o "${_gen}/${_n}.moc"
          DEPENDS "${_t}" Qt6::moc
          COMMENT "moc ${_folder}/${_n}.cpp" VERBATIM)
        list(APPEND _mocs "${_gen}/${_n}.moc")
      endforeach()
      add_custom_command(OUTPUT "${_gen}/${_target}.cpp"
        COMMAND "${CMAKE_COMMAND}" -DOUT=${_gen}/${_target}.cpp -DLIST=${_list}
                -P "${CMAKE_SOURCE_DIR}/cmake/TestBatch.cmake"
        DEPENDS ${_members_${_p}} "${_list}" "${CMAKE_SOURCE_DIR}/cmake/TestBatch.cmake"
        COMMENT "Test program ${_target}" VERBATIM)
      add_executable(${_target} "${_gen}/${_target}.cpp" ${_mocs})
      set_target_properties(${_target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
      target_include_directories(${_target} PRIVATE "${_gen}" "${_dir}" "${CMAKE_CURRENT_SOURCE_DIR}")
      list(APPEND _all ${_target})
      foreach(_t IN LISTS _members_${_p})
        get_filename_component(_n "${_t}" NAME_WE)
        set_property(GLOBAL PROPERTY KX_TEST_PROGRAM_${_prefix}_${_n} ${_target})
        set_property(GLOBAL PROPERTY KX_TEST_COMMAND_${_prefix}_${_n} ${_target} ${_n})
        add_test(NAME "${_folder}/${_n}" COMMAND ${_target} ${_n})
        set_tests_properties("${_folder}/${_n}" PROPERTIES
          ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KX_TEST_SOURCE_DIR=${_dir}"
          TIMEOUT ${_timeout})
      endforeach()
    endforeach()
  endif()
  foreach(_t IN LISTS _alone)
    get_filename_component(_n "${_t}" NAME_WE)
    set(_target "${_prefix}_${_n}")
    add_executable(${_target} "${_t}")
    list(APPEND _all ${_target})
    set_property(GLOBAL PROPERTY KX_TEST_PROGRAM_${_prefix}_${_n} ${_target})
    set_property(GLOBAL PROPERTY KX_TEST_COMMAND_${_prefix}_${_n} ${_target})
    add_test(NAME "${_folder}/${_n}" COMMAND ${_target})
    set_tests_properties("${_folder}/${_n}" PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KX_TEST_SOURCE_DIR=${_dir}"
      TIMEOUT ${_timeout})
  endforeach()
  foreach(_target IN LISTS _all)
    # the watchdog's object file is linked whole: it starts itself before main()
    target_link_libraries(${_target} PRIVATE kxtestwatchdog ${_supportlib} ${ARG_LIBS} ${ARG_SUPPORT} Qt6::Test)
    kx_use_pch(${_target})
  endforeach()
endfunction()

# kx_test_program(<variable> <folder> <test>)
#   The executable target that holds the test tests/<folder>/<test>.cpp.
# kx_test_command(<variable> <folder> <test>)
#   The command that runs the test: the executable, and the test's name unless the test has
#   an executable of its own; arguments for the test follow.
function(_kx_test_property _var _kind _folder _test)
  string(REPLACE "/" "_" _prefix "${_folder}")
  get_property(_value GLOBAL PROPERTY KX_TEST_${_kind}_${_prefix}_${_test})
  if(NOT _value)
    message(FATAL_ERROR "No test ${_folder}/${_test}")
  endif()
  set(${_var} ${_value} PARENT_SCOPE)
endfunction()

function(kx_test_program _var _folder _test)
  _kx_test_property(_value PROGRAM ${_folder} ${_test})
  set(${_var} ${_value} PARENT_SCOPE)
endfunction()

function(kx_test_command _var _folder _test)
  _kx_test_property(_value COMMAND ${_folder} ${_test})
  set(${_var} ${_value} PARENT_SCOPE)
endfunction()

function(kx_test_entry _folder _test _entry)
  set(_parts ${ARGN})
  if(NOT _parts)
    message(FATAL_ERROR "kx_test_entry: no parts for ${_folder}/${_test}_${_entry}")
  endif()
  string(REPLACE "/" "_" _prefix "${_folder}")
  get_property(_program GLOBAL PROPERTY KX_TEST_PROGRAM_${_prefix}_${_test})
  get_property(_command GLOBAL PROPERTY KX_TEST_COMMAND_${_prefix}_${_test})
  if(NOT _command OR _command STREQUAL _program)
    message(FATAL_ERROR "kx_test_entry: ${_folder}/${_test} is no test of a shared program")
  endif()
  get_test_property("${_folder}/${_test}" ENVIRONMENT _env)
  get_test_property("${_folder}/${_test}" TIMEOUT _timeout)
  add_test(NAME "${_folder}/${_test}_${_entry}" COMMAND ${_command} ${_parts})
  set_tests_properties("${_folder}/${_test}_${_entry}" PROPERTIES ENVIRONMENT "${_env}" TIMEOUT ${_timeout})
  list(JOIN _parts "|" _names)
  set_property(TEST "${_folder}/${_test}" APPEND PROPERTY ENVIRONMENT_MODIFICATION
               "KX_TEST_LEAVE_OUT=string_append:${_names}|")
endfunction()
