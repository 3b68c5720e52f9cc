#pragma once

// One reader of outside bytes as a fuzz target. The same source builds two
// ways: with ZELVO_FUZZ_LIBFUZZER (scripts/fuzz, clang with libFuzzer and
// the sanitizers) it is the program's LLVMFuzzerTestOneInput; otherwise it
// registers itself with the replay program of the test run, which feeds it
// every file of its seed corpus.
//
// A target returns normally for any input: a thrown exception is one of the
// readers' ways of refusing bytes and counts as handled; a crash, a
// sanitizer report or a hang is a fault.

#include <QByteArray>
#include <QByteArrayView>
#include <cstddef>
#include <cstdint>
#include <exception>

namespace zelvo::fuzz {

using TargetFn = void (*)(QByteArrayView input);

// The replay program's table; false so that a registration can be a static.
bool registerTarget(const char *name, TargetFn fn);

// The first byte picks among a target's readers; the rest is their input.
struct Choice {
    int pick = 0;
    QByteArrayView rest;
};
inline Choice choose(QByteArrayView input, int ways)
{
    if (input.isEmpty())
        return {};
    return {int(quint8(input.front())) % ways, input.sliced(1)};
}

// Qt's and our own warnings about bad input: silenced, they are most of the
// time of a run otherwise.
void quiet();

} // namespace zelvo::fuzz

#define ZELVO_FUZZ_RUN_(fn)                                                            \
    try {                                                                              \
        fn;                                                                            \
    } catch (const std::exception &) {                                                 \
    }

#ifdef ZELVO_FUZZ_LIBFUZZER
#define ZELVO_FUZZ_TARGET(name)                                                        \
    static void name##_one(QByteArrayView input);                                      \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)                               \
    {                                                                                  \
        zelvo::fuzz::quiet();                                                          \
        return 0;                                                                      \
    }                                                                                  \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)            \
    {                                                                                  \
        ZELVO_FUZZ_RUN_(name##_one(QByteArrayView(reinterpret_cast<const char *>(data), \
                                                  qsizetype(size))));                  \
        return 0;                                                                      \
    }                                                                                  \
    static void name##_one(QByteArrayView input)
#else
#define ZELVO_FUZZ_TARGET(name)                                                        \
    static void name##_one(QByteArrayView input);                                      \
    static void name##_guarded(QByteArrayView input) { ZELVO_FUZZ_RUN_(name##_one(input)) } \
    [[maybe_unused]] static const bool name##_registered                               \
        = zelvo::fuzz::registerTarget(#name, &name##_guarded);                         \
    static void name##_one(QByteArrayView input)
#endif
