#include "support/watchdog.h"

// Plain C library and POSIX calls only: the watchdog starts before main() (before Qt) and
// prints while the rest of the program may hang anywhere.

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace kxtest {

namespace {

constexpr const char *kPidVariable = "KX_TEST_WATCHDOG_PID";
constexpr const char *kLimitVariable = "KX_TEST_TIMEOUT";
constexpr double kDefaultLimit = 300;
// The stacks come this long before the limit: a tenth of it, at least a minute (gdb took up to
// 55 s for one process on a machine with a load of 60 on eight cores), at most half of it.
double marginOf(double limit)
{
    return std::min(std::max(limit / 10, 60.0), limit / 2);
}

using Clock = std::chrono::steady_clock;

// Never destroyed: the watchdog's thread waits on it while the program ends.
struct State
{
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    Clock::time_point started; // where the limit counts from
    Clock::time_point fireAt;
    double limit = 0;
};
State *g_state = nullptr;

void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

void say(const std::string &text)
{
    writeAll(STDERR_FILENO, text.data(), text.size());
}

std::string readFile(const std::string &path, size_t most = 1 << 20)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    while (text.size() < most) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    return text;
}

// The fields of /proc/<pid>/stat after the command's name: [0] is the state (field 3).
std::vector<std::string> statFields(const std::string &stat)
{
    std::vector<std::string> fields;
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return fields;
    size_t at = close + 2;
    while (at < stat.size()) {
        size_t end = stat.find(' ', at);
        if (end == std::string::npos)
            end = stat.size();
        fields.push_back(stat.substr(at, end - at));
        at = end + 1;
    }
    return fields;
}

// How long this process has run, from its start time in /proc (0 when unknown).
double processAge()
{
    const std::vector<std::string> f = statFields(readFile("/proc/self/stat"));
    timespec now{};
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (f.size() < 20 || ticks <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return 0;
    const double started = std::strtod(f[19].c_str(), nullptr) / double(ticks); // field 22
    const double age = double(now.tv_sec) + double(now.tv_nsec) / 1e9 - started;
    return age > 0 ? age : 0;
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string commandLine(pid_t pid)
{
    std::string text = readFile("/proc/" + std::to_string(pid) + "/cmdline", 4096);
    for (char &c : text)
        if (c == '\0')
            c = ' ';
    text = trimmed(text);
    if (text.size() > 400)
        text = text.substr(0, 400) + " ...";
    return text.empty() ? "(" + trimmed(readFile("/proc/" + std::to_string(pid) + "/comm")) + ")" : text;
}

// The value of a "Key:\tvalue" line of /proc/<pid>/status.
std::string statusValue(pid_t pid, const char *key)
{
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    const std::string wanted = std::string("\n") + key + ":";
    const size_t at = ("\n" + status).find(wanted);
    if (at == std::string::npos)
        return std::string();
    size_t begin = at + wanted.size() - 1;
    const size_t end = status.find('\n', begin);
    while (begin < status.size() && (status[begin] == '\t' || status[begin] == ' '))
        ++begin;
    return status.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::vector<pid_t> numericEntries(const std::string &folder)
{
    std::vector<pid_t> ids;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return ids;
    while (dirent *e = ::readdir(dir)) {
        char *end = nullptr;
        const long id = std::strtol(e->d_name, &end, 10);
        if (end && *end == '\0' && id > 0)
            ids.push_back(pid_t(id));
    }
    ::closedir(dir);
    return ids;
}

// The test's process, all its descendants, and the processes whose environment names it.
std::vector<pid_t> processesOfTest(pid_t top)
{
    struct Entry
    {
        pid_t pid, parent;
    };
    std::vector<Entry> all;
    for (pid_t pid : numericEntries("/proc")) {
        const std::vector<std::string> f = statFields(readFile("/proc/" + std::to_string(pid) + "/stat"));
        if (f.size() > 1)
            all.push_back({pid, pid_t(std::atoi(f[1].c_str()))});
    }
    std::vector<pid_t> found{top};
    for (size_t i = 0; i < found.size(); ++i)
        for (const Entry &e : all)
            if (e.parent == found[i])
                found.push_back(e.pid);
    const std::string marker = std::string(kPidVariable) + "=" + std::to_string(top);
    for (const Entry &e : all) {
        bool known = false;
        for (pid_t f : found)
            known = known || f == e.pid;
        if (known)
            continue;
        const std::string env = readFile("/proc/" + std::to_string(e.pid) + "/environ");
        for (size_t at = 0; at < env.size();) {
            const size_t end = env.find('\0', at);
            if (env.compare(at, (end == std::string::npos ? env.size() : end) - at, marker) == 0) {
                found.push_back(e.pid);
                break;
            }
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
    }
    return found;
}

// Each thread as the kernel sees it: its state and what it waits in; with `stacks` also the
// kernel's stack (readable for root).
std::string kernelThreads(pid_t pid, bool stacks)
{
    std::string text;
    const std::string task = "/proc/" + std::to_string(pid) + "/task/";
    for (pid_t tid : numericEntries(task)) {
        const std::string dir = task + std::to_string(tid);
        const std::vector<std::string> f = statFields(readFile(dir + "/stat"));
        text += "  thread " + std::to_string(tid) + " (" + trimmed(readFile(dir + "/comm")) + ") state " +
                (f.empty() ? std::string("?") : f[0]) + ", waits in " + trimmed(readFile(dir + "/wchan")) + "\n";
        if (stacks) {
            const std::string stack = readFile(dir + "/stack");
            text += stack.empty() ? std::string("    (no kernel stack readable)\n") : stack;
        }
    }
    return text;
}

// The files the process has mapped shared (not its programs and libraries): a process-shared
// mutex or futex that a stack waits on lies in one of them, e.g. a file of the engine's lock
// folder.
std::string sharedMappings(pid_t pid)
{
    std::string text;
    const std::string maps = readFile("/proc/" + std::to_string(pid) + "/maps", 4 << 20);
    for (size_t at = 0; at < maps.size();) {
        size_t end = maps.find('\n', at);
        if (end == std::string::npos)
            end = maps.size();
        const std::string line = maps.substr(at, end - at);
        at = end + 1;
        // "start-end perms offset dev inode path"
        const size_t perms = line.find(' ');
        const size_t path = line.find('/');
        if (perms == std::string::npos || path == std::string::npos || line.size() < perms + 5 ||
            line[perms + 4] != 's' || line.find(".so", path) != std::string::npos)
            continue;
        // with the mapping's offset in the file: a futex address in a stack's first argument
        // (the first argument the stacks list) then names its place in the file
        const size_t offset = line.find(' ', perms + 1);
        const size_t offsetEnd = offset == std::string::npos ? offset : line.find(' ', offset + 1);
        text += "  shared " + line.substr(0, perms) + " at 0x" +
                (offsetEnd == std::string::npos ? std::string("?") : line.substr(offset + 1, offsetEnd - offset - 1)) +
                " " + line.substr(path) + "\n";
    }
    return text;
}

// A tool that prints the stacks of `pid` into a file of its own, started at once.
struct StackRun
{
    pid_t pid = 0;
    pid_t tool = 0;
    int output = -1;
};

bool startTool(StackRun &run, const std::vector<std::string> &command)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, run.output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, run.output, STDERR_FILENO);
    // none of the test's pipes stays open in the tool (a child's end of input among them)
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::vector<char *> args;
    for (const std::string &c : command)
        args.push_back(const_cast<char *>(c.c_str()));
    args.push_back(nullptr);
    const int failed = posix_spawnp(&run.tool, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        run.tool = 0;
        return false;
    }
    return true;
}

// gdb's command that prints the first argument register of every thread
#if defined(__aarch64__)
const char *const kFirstArgument = "thread apply all p/x $x0";
#else
const char *const kFirstArgument = "thread apply all p/x $rdi";
#endif

void startStacks(StackRun &run)
{
    run.output = ::memfd_create("watchdog-stacks", MFD_CLOEXEC);
    if (run.output < 0)
        return;
    const std::string pid = std::to_string(run.pid);
    // without separate debug files and auto-loaded scripts: a third faster on a busy machine,
    // and the functions' names stay
    if (startTool(run, {"gdb", "-nx", "-batch", "-iex", "set debuginfod enabled off", "-iex", "set auto-load off",
                        "-iex", "set debug-file-directory /nonexistent", "-ex", "set pagination off", "-ex",
                        "set print entry-values no", "-ex", "set print frame-arguments scalars", "-ex",
                        "thread apply all bt", "-ex", "echo \\nFirst argument of each thread's innermost call (a futex waited on):\\n",
                        "-ex", kFirstArgument, "-p", pid}))
        return;
    startTool(run, {"eu-stack", "-p", pid});
}

// Waits for the tool and prints what it wrote; false when it could not read the stacks.
bool finishStacks(StackRun &run)
{
    bool read = false;
    if (run.tool > 0) {
        int status = 0;
        while (::waitpid(run.tool, &status, 0) < 0 && errno == EINTR) {
        }
        std::string text;
        char buffer[8192];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(run.output, buffer, sizeof buffer, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.append(buffer, size_t(n));
            at += n;
        }
        say(text);
        // gdb that could not attach says so and ends without a single frame
        read = text.find("\n#0 ") != std::string::npos || text.rfind("#0 ", 0) == 0;
    }
    if (run.output >= 0)
        ::close(run.output);
    return read;
}

void printStacks(pid_t top, double ran, double limit)
{
    char head[256];
    std::snprintf(head, sizeof head,
                  "\n=== watchdog: process %d has run %.0f s of its time limit of %.0f s; the stacks of the test "
                  "and of every process it started follow ===\n",
                  int(top), ran, limit);
    say(head);
    std::vector<StackRun> runs;
    for (pid_t pid : processesOfTest(top)) {
        StackRun run;
        run.pid = pid;
        runs.push_back(run);
    }
    // a process under another tracer (strace) cannot be attached; the others all at once
    for (StackRun &run : runs) {
        const std::string tracer = statusValue(run.pid, "TracerPid");
        if (tracer.empty() || tracer == "0")
            startStacks(run);
    }
    for (StackRun &run : runs) {
        const std::string tracer = statusValue(run.pid, "TracerPid");
        const std::vector<std::string> f = statFields(readFile("/proc/" + std::to_string(run.pid) + "/stat"));
        say("\n--- process " + std::to_string(run.pid) + (f.size() > 1 ? " (parent " + f[1] + ")" : std::string()) +
            ": " + commandLine(run.pid) + "\n");
        if (!tracer.empty() && tracer != "0")
            say("  traced by process " + tracer + " (" + commandLine(pid_t(std::atoi(tracer.c_str()))) + ")\n");
        const bool read = finishStacks(run);
        if (::access(("/proc/" + std::to_string(run.pid)).c_str(), F_OK) != 0) {
            say("  (ended meanwhile)\n");
            continue;
        }
        if (!read && run.tool == 0)
            say("  (neither gdb nor eu-stack could be started)\n");
        say(kernelThreads(run.pid, !read));
        say(sharedMappings(run.pid));
    }
    say(std::string("\n") + kWatchdogEnd + "\n");
}

void watch()
{
    State *s = g_state;
    std::unique_lock<std::mutex> lock(s->mutex);
    for (;;) {
        if (!s->armed) {
            s->changed.wait(lock);
            continue;
        }
        if (Clock::now() < s->fireAt) {
            s->changed.wait_until(lock, s->fireAt);
            continue;
        }
        s->armed = false;
        const double ran = std::chrono::duration<double>(Clock::now() - s->started).count();
        const double limit = s->limit;
        lock.unlock();
        printStacks(::getpid(), ran, limit);
        lock.lock();
    }
}

void arm(Clock::time_point started, double limit)
{
    g_state->started = started;
    g_state->limit = limit;
    g_state->fireAt = started + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(limit - marginOf(limit)));
    g_state->armed = true;
}

void startWatchdog()
{
    if (const char *test = std::getenv(kPidVariable); test && *test) {
        // a process of a test: the test's watchdog (and gdb, its child) may read our stacks
        ::prctl(PR_SET_PTRACER, std::strtoul(test, nullptr, 10), 0, 0, 0);
        return;
    }
    double limit = kDefaultLimit;
    if (const char *value = std::getenv(kLimitVariable); value && *value) {
        char *end = nullptr;
        const double given = std::strtod(value, &end);
        if (end && *end == '\0' && given >= 0)
            limit = given;
    }
    if (limit <= 0)
        return;
    ::setenv(kPidVariable, std::to_string(::getpid()).c_str(), 1);
    ::prctl(PR_SET_PTRACER, ::getpid(), 0, 0, 0);
    g_state = new State;
    arm(Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(processAge())),
        limit);
    std::thread(watch).detach();
}

struct Starter
{
    Starter() { startWatchdog(); }
} g_starter;

} // namespace

void RestartWatchdog(double seconds)
{
    if (!g_state)
        return;
    {
        std::lock_guard<std::mutex> lock(g_state->mutex);
        arm(Clock::now(), seconds);
    }
    g_state->changed.notify_all();
}

void PrintStacksNow()
{
    if (!g_state)
        return;
    double ran = 0;
    double limit = 0;
    {
        std::lock_guard<std::mutex> lock(g_state->mutex);
        ran = std::chrono::duration<double>(Clock::now() - g_state->started).count();
        limit = g_state->limit;
    }
    printStacks(::getpid(), ran, limit);
}

} // namespace kxtest
