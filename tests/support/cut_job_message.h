// How the stream decoders tell a job cut short that the next job's start follows, from how they tell
// the same cut when the stream ends there: the tests compare a cut job followed by a whole one with
// that cut alone.
#ifndef QRELL_TEST_SUPPORT_CUT_JOB_MESSAGE_H
#define QRELL_TEST_SUPPORT_CUT_JOB_MESSAGE_H

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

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

// The message a decoder gives of a fault `bytes` bytes and `pages` sheets further on in a stream
// (the same fault in a stream that has another job before it): every stream offset ("at byte N")
// and page number ("page N") of `message` moved by as many.
inline std::string moved_message(const std::string &message, size_t bytes, size_t pages)
{
    std::string out;
    size_t i = 0;
    while (i < message.size()) {
        // The next "at byte N" or "page N".
        size_t at = std::string::npos, by = 0, word = 0;
        for (const auto &[place, moved] : {std::pair<const char *, size_t>{"at byte ", bytes}, {"page ", pages}}) {
            const size_t k = message.find(place, i);
            if (k < at) {
                at = k;
                by = moved;
                word = std::strlen(place);
            }
        }
        size_t end = at == std::string::npos ? message.size() : at + word;
        size_t digits = end;
        while (digits < message.size() && message[digits] >= '0' && message[digits] <= '9') ++digits;
        out += message.substr(i, end - i);
        if (digits > end) out += std::to_string(std::stoull(message.substr(end, digits - end)) + by);
        i = digits;
    }
    return out;
}

} // namespace qrtest

#endif
