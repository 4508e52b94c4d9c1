#pragma once

// The entry of a test program that holds several tests (one test class per source file, each
// compiled in a namespace of its own with its own main()). CTest starts the program with the
// test's name first ("tst_titletools [functions...]"); the name is taken off the arguments
// and kept in KX_TEST_PROGRAM, so that the processes a test starts from its own program file
// (desks in other processes, children that are killed) run the same test's main() again.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kxtest {

struct BatchEntry
{
    const char *name;
    int (*main)(int, char **);
};

inline int RunTestOfBatch(int argc, char **argv, const BatchEntry *entries, int count)
{
    auto find = [&](const char *name) -> const BatchEntry * {
        for (int i = 0; name && i < count; ++i)
            if (std::strcmp(entries[i].name, name) == 0)
                return &entries[i];
        return nullptr;
    };
    if (const BatchEntry *named = argc >= 2 ? find(argv[1]) : nullptr) {
        ::setenv("KX_TEST_PROGRAM", named->name, 1);
        std::vector<char *> rest(argv, argv + argc + 1); // with the closing null pointer
        rest.erase(rest.begin() + 1);
        return named->main(argc - 1, rest.data());
    }
    if (const BatchEntry *inherited = find(std::getenv("KX_TEST_PROGRAM")))
        return inherited->main(argc, argv);
    std::fprintf(stderr, "Usage: %s <test> [test arguments]\nTests:\n", argc > 0 ? argv[0] : "tests");
    for (int i = 0; i < count; ++i)
        std::fprintf(stderr, "  %s\n", entries[i].name);
    return 2;
}

} // namespace kxtest
