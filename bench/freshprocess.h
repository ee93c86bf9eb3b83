#pragma once

// Cold measurements: the benchmark executable runs itself again as a fresh process, which
// does one load and prints its figures, its peak memory last, on standard output. The
// parent times the whole child. The child reads its own peak (VmHWM): the kernel's
// maximum resident set of a child counts the parent's memory it was forked from.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace Wardwright::Bench {

// What one fresh process reported.
struct FreshRun
{
    double wallMs = 0;    // from start to exit of the whole process
    std::string output;   // what it printed
};

// Runs this executable with args and waits for it; nothing when it cannot be started or
// does not exit with 0.
inline std::optional<FreshRun> runFresh(const std::vector<std::string> &args)
{
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    std::vector<char *> argv;
    std::string self = "/proc/self/exe";
    argv.push_back(self.data());
    std::vector<std::string> copies = args;
    for (std::string &arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    FreshRun run;
    char buffer[256];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return run;
}

// The resident memory of this process now, in bytes.
inline double residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// The peak resident memory of this process so far, in bytes.
inline double peakResidentBytes()
{
    double kib = 0;
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmHWM: %lf kB", &kib) == 1)
                break;
        std::fclose(status);
    }
    return kib * 1024.0;
}

} // namespace Wardwright::Bench
