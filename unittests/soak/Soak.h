// What the soaks share: their settings from the environment (the seed, the number of runs and
// where to start), one random generator per run, the figures they print at the end, and a
// snapshot of a volume's files to compare before and after a run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace soak {

inline uint64_t EnvironmentNumber(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtoull(text, nullptr, 0);
}

// QUILLBOX_SOAK_SEED, QUILLBOX_SOAK_RUNS and QUILLBOX_SOAK_FIRST (the first run's index, so that
// one failing run of a long soak can be run again alone).
struct Settings {
    uint64_t seed;
    uint64_t runs;
    uint64_t first;

    static Settings FromEnvironment(uint64_t defaultRuns) {
        return {EnvironmentNumber("QUILLBOX_SOAK_SEED", 20261212), EnvironmentNumber("QUILLBOX_SOAK_RUNS", defaultRuns),
                EnvironmentNumber("QUILLBOX_SOAK_FIRST", 0)};
    }
};

// The generator of run `index`: the same seed and index give the same run.
inline std::mt19937_64 RunGenerator(uint64_t seed, uint64_t index) {
    std::seed_seq sequence{seed, index, uint64_t{0x5EED}};
    return std::mt19937_64(sequence);
}

inline uint64_t Draw(std::mt19937_64& g, uint64_t low, uint64_t high) {
    return std::uniform_int_distribution<uint64_t>(low, high)(g);
}

inline bool Chance(std::mt19937_64& g, double p) { return std::bernoulli_distribution(p)(g); }

// The figures of a soak: the longest run in virtual and in real time, and how often each
// outcome came.
struct Figures {
    uint64_t runs = 0;
    double maxVirtualSeconds = 0.0, totalVirtualSeconds = 0.0;
    double maxRealSeconds = 0.0, totalRealSeconds = 0.0;
    std::map<std::string, uint64_t> outcomes;

    void Add(double virtualSeconds, double realSeconds, const std::string& outcome) {
        ++runs;
        maxVirtualSeconds = std::max(maxVirtualSeconds, virtualSeconds);
        totalVirtualSeconds += virtualSeconds;
        maxRealSeconds = std::max(maxRealSeconds, realSeconds);
        totalRealSeconds += realSeconds;
        ++outcomes[outcome];
    }
    void Print(const char* name, const Settings& s) const {
        std::ostringstream out;
        out << name << ": " << runs << " runs, seed " << s.seed << ", first " << s.first << "; virtual time max "
            << maxVirtualSeconds << " s, total " << totalVirtualSeconds << " s; real time max " << maxRealSeconds
            << " s, total " << totalRealSeconds << " s; outcomes:";
        for (const auto& [outcome, n] : outcomes) out << " [" << outcome << "] x" << n;
        std::cout << out.str() << std::endl;
    }
};

// A host stopwatch, for the real time of a run.
class RealTime {
public:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The runs of part `part` (0 to parts - 1) of a soak: the settings' runs cut into `parts` pieces
// as even as can be, so that CTest runs the parts side by side.
struct Part {
    uint64_t first, runs;
};
inline Part PartOf(const Settings& s, uint64_t part, uint64_t parts) {
    const uint64_t begin = s.first + s.runs * part / parts, end = s.first + s.runs * (part + 1) / parts;
    return {begin, end - begin};
}

// Runs part `part` of `parts` of a soak: each run with its own generator, under a trace that
// names its index and the seed, within its bound of virtual time; stops at the first failing run
// and prints the figures. The real time a run took is a figure, never a bound: it depends on the
// machine and its load, and a run that hangs is ended by the test runner's time limit.
// `run(generator, virtualSeconds)` returns the run's outcome and sets its virtual time.
template <class Run>
void RunSoak(const char* name, uint64_t defaultRuns, uint64_t part, uint64_t parts, double maxVirtualSeconds,
             Run run) {
    const Settings settings = Settings::FromEnvironment(defaultRuns);
    const Part mine = PartOf(settings, part, parts);
    Figures figures;
    for (uint64_t i = mine.first; i < mine.first + mine.runs; ++i) {
        SCOPED_TRACE("run " + std::to_string(i) + " of seed " + std::to_string(settings.seed));
        std::mt19937_64 g = RunGenerator(settings.seed, i);
        const RealTime real;
        double virtualSeconds = 0.0;
        const std::string outcome = run(g, virtualSeconds);
        const double realSeconds = real.Seconds();
        EXPECT_LE(virtualSeconds, maxVirtualSeconds);
        figures.Add(virtualSeconds, realSeconds, outcome);
        if (::testing::Test::HasFailure()) break;
    }
    figures.Print(name, {settings.seed, mine.runs, mine.first});
}

// Every file under a folder, by its path relative to the folder, with its bytes.
using FolderSnapshot = std::map<std::string, std::string>;

inline FolderSnapshot Snapshot(const std::filesystem::path& folder) {
    FolderSnapshot files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[std::filesystem::relative(entry.path(), folder).string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

}  // namespace soak
