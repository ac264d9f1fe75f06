// How the stream decoders tell a job cut short that the next job's start follows, from how they tell
// the same cut when the stream ends there: the tests compare a cut job followed by a whole one with
// that cut alone.
#ifndef QRELL_TEST_SUPPORT_CUT_JOB_MESSAGE_H
#define QRELL_TEST_SUPPORT_CUT_JOB_MESSAGE_H

#include <cstddef>
#include <string>

namespace qrtest {

// The truncation a decoder gives of a job cut at byte `cut` and followed there by the next job's
// start, from `alone`, the truncation it gives of the job's stream cut at `cut`: "the stream ends
// inside page 1" (the raster and page-printer commands, the framing) and "stream ends in the page
// language at byte N" (the page language's state) become "the job before the job start at byte N
// ends inside page 1" and "... ends in the page language"; a remote-mode block cut short ("remote
// mode without its end at byte N") "... ends inside a remote-mode block". "" for any other message
// (a cut inside another command, or no cut).
inline std::string cut_job_message(const std::string &alone, size_t cut)
{
    const std::string at = " at byte " + std::to_string(cut), before = "the job before the job start" + at + " ends ";
    const std::string stream = "the stream ends ", language = "stream ends ", block = "remote mode without its end";
    const auto ends_at_cut = [&] {
        return alone.size() >= at.size() && alone.compare(alone.size() - at.size(), at.size(), at) == 0;
    };
    if (alone.compare(0, stream.size(), stream) == 0) return before + alone.substr(stream.size());
    if (alone.compare(0, language.size(), language) == 0 && ends_at_cut())
        return before + alone.substr(language.size(), alone.size() - language.size() - at.size());
    if (alone == block + at) return before + "inside a remote-mode block";
    return "";
}

} // namespace qrtest

#endif
