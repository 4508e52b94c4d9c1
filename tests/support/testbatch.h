#pragma once

// The entry of a test program that holds several tests (one test class per source file, each
// compiled in a namespace of its own with its own main()). CTest starts the program with the
// test's name first ("tst_titletools [functions...]"); the name is taken off the arguments
// and kept in KX_TEST_PROGRAM, so that the processes a test starts from its own program file
// (desks in other processes, children that are killed) run the same test's main() again.
//
// A test whose long functions or rows run as CTest entries of their own (kx_test_entry in
// cmake/Kornalis.cmake) leaves them out of its main entry: KX_TEST_LEAVE_OUT names them
// ("function" or "function:row", separated by "|"). Started with no arguments but the test's
// name, the program asks the test for its functions and rows (Qt Test's "-datatags", from a
// second run of itself) and runs all the others by name; a name that the test does not have
// fails the entry.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace kxtest {

struct BatchEntry
{
    const char *name;
    int (*main)(int, char **);
};

// A function of a test and one of its data rows (empty for a function without rows).
struct BatchRow
{
    std::string function;
    std::string row;
};

// The functions and rows in Qt Test's "-datatags" list: "<class> <function>[ <row>]" a line
// (a row's name may hold blanks).
inline std::vector<BatchRow> ParseDataTags(const std::string &text)
{
    std::vector<BatchRow> rows;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t afterClass = line.find(' ');
        if (afterClass == std::string::npos)
            continue;
        const size_t afterFunction = line.find(' ', afterClass + 1);
        BatchRow r;
        r.function = line.substr(afterClass + 1, afterFunction == std::string::npos ? std::string::npos
                                                                                   : afterFunction - afterClass - 1);
        if (afterFunction != std::string::npos)
            r.row = line.substr(afterFunction + 1);
        if (!r.function.empty())
            rows.push_back(r);
    }
    return rows;
}

// The functions and rows of the test `name` of this program, as a second run of it lists them;
// false when they cannot be read.
inline bool TestRowsOfBatch(const char *program, const char *name, std::vector<BatchRow> *rows)
{
    int out[2];
    if (::pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    char option[] = "-datatags";
    char *args[] = {const_cast<char *>(program), const_cast<char *>(name), option, nullptr};
    pid_t pid = 0;
    // this very program file, whatever name it was started by
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            text.append(buffer, size_t(n));
        else if (errno != EINTR)
            break;
    }
    ::close(out[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    *rows = ParseDataTags(text);
    return !rows->empty();
}

// The arguments that run every function and row of the test except those left out
// ("function" or "function:row" each); empty with a reason in *why when one of them is unknown.
inline std::vector<std::string> ArgumentsLeavingOut(const std::vector<BatchRow> &rows,
                                                    const std::vector<std::string> &leaveOut, std::string *why)
{
    auto isLeftOut = [&](const BatchRow &r) {
        for (const std::string &l : leaveOut) {
            if (l == r.function || (!r.row.empty() && l == r.function + ':' + r.row))
                return true;
        }
        return false;
    };
    for (const std::string &l : leaveOut) {
        bool known = false;
        for (const BatchRow &r : rows)
            known = known || l == r.function || (!r.row.empty() && l == r.function + ':' + r.row);
        if (!known) {
            *why = "no function or row " + l;
            return {};
        }
    }
    std::vector<std::string> args;
    for (size_t i = 0; i < rows.size();) {
        size_t end = i;
        bool allKept = true;
        while (end < rows.size() && rows[end].function == rows[i].function) {
            allKept = allKept && !isLeftOut(rows[end]);
            ++end;
        }
        for (size_t k = i; k < end; ++k) {
            if (allKept) {
                args.push_back(rows[k].function);
                break;
            }
            if (!isLeftOut(rows[k]))
                args.push_back(rows[k].function + ':' + rows[k].row);
        }
        i = end;
    }
    if (args.empty())
        *why = "every function runs elsewhere";
    return args;
}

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
        const char *leaveOut = std::getenv("KX_TEST_LEAVE_OUT");
        if (argc > 2 || !leaveOut || !*leaveOut)
            return named->main(argc - 1, rest.data());

        std::vector<std::string> left;
        for (const char *at = leaveOut; *at;) {
            const char *end = std::strchr(at, '|');
            const std::string item = end ? std::string(at, end) : std::string(at);
            if (!item.empty())
                left.push_back(item);
            at = end ? end + 1 : at + item.size();
        }
        std::vector<BatchRow> rows;
        if (!TestRowsOfBatch(argv[0], named->name, &rows)) {
            std::fprintf(stderr, "%s: the functions of %s cannot be read\n", argv[0], named->name);
            return 2;
        }
        std::string why;
        static std::vector<std::string> others;
        others = ArgumentsLeavingOut(rows, left, &why);
        if (others.empty()) {
            std::fprintf(stderr, "%s %s: KX_TEST_LEAVE_OUT: %s\n", argv[0], named->name, why.c_str());
            return 2;
        }
        std::vector<char *> chosen{argv[0]};
        for (std::string &a : others)
            chosen.push_back(a.data());
        chosen.push_back(nullptr);
        return named->main(int(chosen.size()) - 1, chosen.data());
    }
    if (const BatchEntry *inherited = find(std::getenv("KX_TEST_PROGRAM")))
        return inherited->main(argc, argv);
    std::fprintf(stderr, "Usage: %s <test> [test arguments]\nTests:\n", argc > 0 ? argv[0] : "tests");
    for (int i = 0; i < count; ++i)
        std::fprintf(stderr, "  %s\n", entries[i].name);
    return 2;
}

} // namespace kxtest
