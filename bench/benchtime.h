#pragma once

#include <QElapsedTimer>

#include <algorithm>

// The best of some runs of a piece of work, in milliseconds.
template <typename F>
double bestMs(int runs, F &&work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        best = std::min(best, double(clock.nsecsElapsed()) / 1e6);
    }
    return best;
}
