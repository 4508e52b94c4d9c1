# Writes the one source of a test program that holds several tests (called by kx_add_tests
# at build time, whenever one of its tests changes):
#   cmake -DOUT=<source to write> -DLIST=<file naming the tests' sources, one per line> -P TestBatch.cmake
#
# The compiler reads the headers of all tests once: every preprocessor line of the tests
# (their includes, and the defines and conditions around them) comes first, at file level;
# then each test's source follows in a namespace of its own, where its includes find their
# headers already read. A test keeps its own names (helpers, anonymous namespaces, main) to
# itself, and its ".moc" file is read inside its namespace, next to the class it belongs to.
# The program's main() hands over to the test named on the command line (tests/support/testbatch.h).
#
# The source is rewritten only when its text changes, so that an unchanged test program is
# not compiled again.

if(NOT OUT OR NOT LIST)
  message(FATAL_ERROR "TestBatch.cmake needs OUT and LIST")
endif()
file(STRINGS "${LIST}" _sources)

set(_head "// Written by cmake/TestBatch.cmake: the tests of one test program in one unit.\n\n")
set(_body "")
set(_entries "")
foreach(_src IN LISTS _sources)
  get_filename_component(_name "${_src}" NAME_WE)
  # every preprocessor line that may bring in or shape a header, in the test's order;
  # the test's own ".moc" stays with the test
  file(STRINGS "${_src}" _lines
       REGEX "^[ \t]*#[ \t]*(include|define|undef|if|ifdef|ifndef|elif|else|endif)([^a-zA-Z0-9_]|$)")
  string(APPEND _head "// ${_name}\n")
  foreach(_line IN LISTS _lines)
    if(NOT _line MATCHES "\\.moc[\">]")
      string(APPEND _head "${_line}\n")
    endif()
  endforeach()
  string(APPEND _body "namespace kxbatch_${_name} {\n#include \"${_src}\"\n} // namespace kxbatch_${_name}\n\n")
  string(APPEND _entries "    {\"${_name}\", &kxbatch_${_name}::main},\n")
endforeach()

set(_text "${_head}\n#include \"support/testbatch.h\"\n\n${_body}")
string(APPEND _text "int main(int argc, char **argv)\n{\n    static const kxtest::BatchEntry entries[] = {\n")
string(APPEND _text "${_entries}    };\n")
string(APPEND _text "    return kxtest::RunTestOfBatch(argc, argv, entries, int(sizeof entries / sizeof entries[0]));\n}\n")

set(_old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" _old)
endif()
if(NOT _old STREQUAL _text)
  file(WRITE "${OUT}" "${_text}")
endif()
