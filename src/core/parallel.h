#pragma once

#include <QThread>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace zelvo {

// How many chunks parallelChunks cuts count elements into: a few per core,
// so that a core that finishes early takes another; none smaller than
// minChunk, at least one.
inline qsizetype chunkCount(qsizetype count, qsizetype minChunk = 4096)
{
    const qsizetype cores = std::max(1, QThread::idealThreadCount());
    return std::clamp<qsizetype>(count / std::max<qsizetype>(minChunk, 1), 1, 8 * cores);
}

// Runs fn(slice, begin, end) for each of slices contiguous slices of
// [0, count), one thread per slice, the calling thread taking slice 0. For
// per-element work that shares nothing: each call writes only its own
// slice's results, so the outcome does not depend on the number of cores.
// The first exception thrown in any slice is passed on once every slice
// has finished.
template <typename Fn>
void parallelSlices(qsizetype count, qsizetype slices, Fn fn)
{
    slices = std::max<qsizetype>(slices, 1);
    const auto bounds = [&](qsizetype slice) { return count * slice / slices; };
    if (slices == 1) {
        fn(qsizetype(0), qsizetype(0), count);
        return;
    }
    std::vector<std::exception_ptr> errors(static_cast<size_t>(slices));
    std::vector<std::thread> threads;
    threads.reserve(size_t(slices - 1));
    for (qsizetype slice = 1; slice < slices; ++slice) {
        threads.emplace_back([&, slice] {
            try {
                fn(slice, bounds(slice), bounds(slice + 1));
            } catch (...) {
                errors[size_t(slice)] = std::current_exception();
            }
        });
    }
    try {
        fn(qsizetype(0), qsizetype(0), bounds(1));
    } catch (...) {
        errors[0] = std::current_exception();
    }
    for (std::thread &thread : threads)
        thread.join();
    for (const std::exception_ptr &error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
}

// Runs fn(chunk, begin, end) for each of chunks contiguous chunks of
// [0, count), as parallelSlices does, but on one thread per core at most,
// each taking the next chunk left as it finishes one: for work whose cost
// varies along the elements (the playlist's sections), where equal slices
// leave a core idle. As there, each call writes only its own chunk's
// results, and the first exception is passed on once all have finished.
template <typename Fn>
void parallelChunks(qsizetype count, qsizetype chunks, Fn fn)
{
    chunks = std::max<qsizetype>(chunks, 1);
    const qsizetype workers = std::min<qsizetype>(chunks, std::max(1, QThread::idealThreadCount()));
    std::atomic<qsizetype> next{0};
    std::vector<std::exception_ptr> errors(static_cast<size_t>(chunks));
    parallelSlices(workers, workers, [&](qsizetype, qsizetype, qsizetype) {
        for (qsizetype chunk = next++; chunk < chunks; chunk = next++) {
            try {
                fn(chunk, count * chunk / chunks, count * (chunk + 1) / chunks);
            } catch (...) {
                errors[size_t(chunk)] = std::current_exception();
            }
        }
    });
    for (const std::exception_ptr &error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
}

} // namespace zelvo
