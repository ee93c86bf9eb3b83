#pragma once

// A console reporter that also keeps the median (or single figure) of each benchmark in
// nanoseconds, its counters and its "spread" statistic, so that a benchmark program can
// print its targets at the end: each figure beside its reference, their ratio and the
// ratio allowed.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace Wardwright::Bench {

class TargetsReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            if (run.run_type == Run::RT_Iteration && run.repetitions > 1)
                continue;
            const std::string name = run.run_name.str();
            m_ns[name] = run.GetAdjustedRealTime() * nanosecondsPer(run.time_unit);
            for (const auto &[counter, value] : run.counters)
                m_counters[name + " " + counter] = value;
        }
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "spread")
                m_spread[run.run_name.str()] = run.GetAdjustedRealTime() * nanosecondsPer(run.time_unit) / 1e9;
    }

    // The figures kept, by the start of the benchmark's name (its arguments, not the
    // settings after them); 0 for a benchmark that did not run.
    double ns(const std::string &name) const { return find(m_ns, name); }
    double ms(const std::string &name) const { return ns(name) / 1e6; }
    double counter(const std::string &name, const std::string &counter) const
    {
        return find(m_counters, name, " " + counter);
    }
    double spread(const std::string &name) const { return find(m_spread, name); }

    // The heading of the targets, with the load average of the run.
    static void printHeading()
    {
        double load[3] = {0, 0, 0};
        if (FILE *f = std::fopen("/proc/loadavg", "r")) {
            if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
                load[0] = 0;
            std::fclose(f);
        }
        std::printf("\nTargets (medians; load average %.2f %.2f %.2f)\n", load[0], load[1], load[2]);
        std::printf("%-62s %12s %12s %7s %7s  %s\n", "", "figure", "reference", "ratio", "target", "");
    }

    // One target: it holds when figure / reference is at most target.
    static void row(const std::string &what, double figure, double reference, double target)
    {
        const double ratio = reference > 0 ? figure / reference : 0;
        std::printf("%-62s %12.2f %12.2f %7.2f %7.2f  %s\n", what.c_str(), figure, reference, ratio, target,
                    figure > 0 && ratio <= target ? "holds" : "MISSED");
    }

    // A figure beside its reference, for comparison only.
    static void row(const std::string &what, double figure, double reference)
    {
        std::printf("%-62s %12.2f %12.2f %7.2f\n", what.c_str(), figure, reference, reference > 0 ? figure / reference : 0);
    }

private:
    static double nanosecondsPer(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1;
        case benchmark::kMicrosecond:
            return 1e3;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kSecond:
            return 1e9;
        }
        return 1;
    }
    template <class Map>
    static double find(const Map &map, const std::string &name, const std::string &suffix = std::string())
    {
        for (const auto &[key, value] : map)
            if ((key == name || key.rfind(name + "/", 0) == 0) && key.size() >= suffix.size()
                && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
                return value;
        return 0;
    }

    std::map<std::string, double> m_ns;
    std::map<std::string, double> m_counters;
    std::map<std::string, double> m_spread;
};

} // namespace Wardwright::Bench
