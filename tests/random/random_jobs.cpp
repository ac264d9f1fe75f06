/*
 * Reads the settings of a random test run from the environment, draws repeatable numbers for its
 * jobs and counts the values noted. Every setting goes through one parser, and an unset or
 * unusable variable gives the default. The running job's text sits in a static string, which a
 * sanitizer's death callback prints. Notes gather in a line per job and in totals that outlast the
 * job.
 */
#include "random/random_jobs.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
#define QR_RANDOM_DEATH_CALLBACK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QR_RANDOM_DEATH_CALLBACK 1
#endif
#endif
#ifdef QR_RANDOM_DEATH_CALLBACK
#include <dlfcn.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace qrrandom {

namespace {

// Leaves *out untouched on failure. Base 0 reads 0x10 as 16 and 010 as 8, and trailing text, as in
// 5x, is refused.
bool FromEnvironment(const char *name, unsigned long long *out)
{
    const char *text = std::getenv(name);
    if (text == nullptr || *text == '\0') return false;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (end == nullptr || *end != '\0') return false;
    *out = v;
    return true;
}

std::string &CurrentJob()
{
    static std::string text;
    return text;
}

#ifdef QR_RANDOM_DEATH_CALLBACK
void OnDeath()
{
    std::fprintf(stderr, "random job crashed: %s\n", CurrentJob().c_str());
}
#endif

} // namespace

void SetCurrentJob(const std::string &text)
{
#ifdef QR_RANDOM_DEATH_CALLBACK
    // The static's initializer runs once, so later calls only replace the text.
    static const bool registered = [] {
        __sanitizer_set_death_callback(&OnDeath);
        // With GCC the undefined-behaviour runtime is a library of its own, with its own death
        // callback: a job it stops would otherwise end the process unnamed.
        if (void *ubsan = dlopen("libubsan.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
            using SetCallback = void (*)(void (*)());
            if (auto set = reinterpret_cast<SetCallback>(dlsym(ubsan, "__sanitizer_set_death_callback"))) set(&OnDeath);
        }
        return true;
    }();
    (void)registered;
#endif
    CurrentJob() = text;
}

uint64_t FirstSeed(uint64_t fallback)
{
    unsigned long long v = 0;
    return FromEnvironment("QR_RANDOM_SEED", &v) ? static_cast<uint64_t>(v) : fallback;
}

int JobCount(int fallback)
{
    unsigned long long v = 0;
    // The bound keeps the cast within int: 1073741823 is taken, 1073741824 gives the fallback.
    return FromEnvironment("QR_RANDOM_JOBS", &v) && v < (1ull << 30) ? static_cast<int>(v) : fallback;
}

int Slices(int fallback)
{
    unsigned long long v = 0;
    // With a fallback of 8, 3 gives 3, but 0 and 9 give 8.
    return FromEnvironment("QR_RANDOM_SLICES", &v) && v >= 1 && v <= static_cast<unsigned long long>(fallback)
               ? static_cast<int>(v)
               : fallback;
}

bool PrintTable()
{
    unsigned long long v = 0;
    return FromEnvironment("QR_RANDOM_TABLE", &v) && v != 0;
}

bool ShowRasters()
{
    unsigned long long v = 0;
    return FromEnvironment("QR_RANDOM_RASTERS", &v) && v != 0;
}

uint64_t Rng::next()
{
    // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint32_t Rng::below(uint32_t n)
{
    // Zero is answered without a draw, which avoids dividing by zero and leaves the sequence where
    // it was.
    return n == 0 ? 0 : static_cast<uint32_t>(next() % n);
}

void Dimensions::note(const std::string &dimension, const std::string &value)
{
    ++counts_[dimension][value];
    line_ += "\t" + dimension + "=" + value;
}

void Dimensions::end_job()
{
    // Written whole at once: a sanitizer report of a later job must not split it.
    if (PrintTable()) {
        std::printf("job-dimensions%s\n", line_.c_str());
        std::fflush(stdout);
    }
    // Cleared even when nothing is printed, or the next job's line would begin with this job's
    // notes; counts_ stays.
    line_.clear();
}

std::string Dimensions::table() const
{
    std::ostringstream out;
    // The map keys are strings, so values come out in text order: 10 before 2.
    for (const auto &[dimension, values] : counts_) {
        out << dimension << ":";
        for (const auto &[value, count] : values) out << " " << value << "=" << count;
        out << "\n";
    }
    return out.str();
}

} // namespace qrrandom
