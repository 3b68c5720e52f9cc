#pragma once

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

// Serves this thread's event loop until `process` ends, calling `sample`
// every `sampleMs` meanwhile. The loop sleeps between events: a loop of
// processEvents(…, ms) never waits (that overload drops WaitForMoreEvents),
// and its busy polling shared the thread with the relay being measured.
template <typename F>
void serveUntilFinished(QProcess &process, int sampleMs, F &&sample)
{
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &loop, [&] { sample(); });
    sampler.start(sampleMs);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
}
