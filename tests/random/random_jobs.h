// What every seeded random test of whole jobs shares: the seed and job count a run takes from its
// environment, the generator each job draws from, and the table of how many jobs each drawn value
// appeared in.
//   QR_RANDOM_JOBS=N   jobs per generator test (each test has its own default, sized for CI)
//   QR_RANDOM_SEED=S   the first job's seed; job i draws from seed S + i
//   QR_RANDOM_TABLE=1  print the dimension table after each generator test
//   QR_RANDOM_SLICES=n spread a generator test's jobs over its first n cases (default: all)
//   QR_RANDOM_RASTERS=1 print each job drawn and, for each raster page held raster by raster, the
//                      rasters with dots and the row the reference puts on each raster
// A failure names its seed and the drawn job in one line, so that
//   QR_RANDOM_SEED=<seed> QR_RANDOM_JOBS=1 tests_random --gtest_filter=<test>
// replays it alone. A seed that once found a fault joins the test's fixed list of regression seeds,
// which runs on every run.
#ifndef QRELL_TESTS_RANDOM_RANDOM_JOBS_H
#define QRELL_TESTS_RANDOM_RANDOM_JOBS_H

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace qrrandom {

// The run's first seed and job count (from the environment, else the defaults given).
uint64_t FirstSeed(uint64_t fallback);
int JobCount(int fallback);
bool PrintTable();
bool ShowRasters();
// How many test cases a generator test's jobs are spread over (QR_RANDOM_SLICES, else the
// fallback): a longer run takes 1, so that the jobs run in seed order in one case.
int Slices(int fallback);

// A small, fast generator with a fixed sequence for a seed on every platform (the standard
// library's distributions differ between implementations).
class Rng {
public:
    // The seed is mixed first: with the plain seed as the state, seed s + 1 would draw the sequence
    // of seed s one step on, and neighbouring jobs would share most of their draws.
    explicit Rng(uint64_t seed) : state_(Mix(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull)) {}
    uint64_t next();
    // 0 .. n - 1 (0 when n is 0).
    uint32_t below(uint32_t n);
    // lo .. hi inclusive.
    int range(int lo, int hi) { return lo + static_cast<int>(below(static_cast<uint32_t>(hi - lo + 1))); }
    // True with probability `percent` / 100.
    bool percent(int p) { return static_cast<int>(below(100)) < p; }
    template <typename T>
    T pick(std::initializer_list<T> values)
    {
        return values.begin()[below(static_cast<uint32_t>(values.size()))];
    }
    // One of the values with the given weights.
    template <typename T>
    T weighted(std::initializer_list<std::pair<T, int>> values)
    {
        int total = 0;
        for (const auto &v : values) total += v.second;
        int at = static_cast<int>(below(static_cast<uint32_t>(total)));
        for (const auto &v : values) {
            if (at < v.second) return v.first;
            at -= v.second;
        }
        return values.begin()->first;
    }

private:
    static uint64_t Mix(uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t state_;
};

// Names the job running now: a sanitizer's fatal report (which ends the process) is followed by
// "random job crashed: <text>", so the seed of a job that read outside its buffers is known.
void SetCurrentJob(const std::string &text);

// How many jobs each value of each dimension appeared in.
class Dimensions {
public:
    void note(const std::string &dimension, const std::string &value);
    void note(const std::string &dimension, long value) { note(dimension, std::to_string(value)); }
    // Ends a job's notes: with QR_RANDOM_TABLE set they are printed as one line
    // ("job-dimensions<TAB>dimension=value<TAB>..."), which scripts/random-jobs sums over processes
    // (a job the sanitizer stops leaves none).
    void end_job();
    std::string table() const;

private:
    std::map<std::string, std::map<std::string, long>> counts_;
    std::string line_;
};

} // namespace qrrandom

#endif
