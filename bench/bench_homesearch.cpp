// Home's search typed as a person types it, in the desktop program's root
// view under Xvfb, on an account of 200,000 movies in 2,000 categories and
// 30,000 channels served by the loopback provider: "amber night" a key at a
// time, each key waited for until the Movies row's title shows its count
// and the first frame synced after that has been swapped. Printed per key:
// the time from the key to that frame, less the search field's pause before
// it hands the text on (its debounceMs); and how late a 5 ms timer ran on the main loop
// while the word was typed. Targets: 50 ms per key, 16 ms late at most.
// Before the typing, as many frames are asked for with nothing changed:
// what a frame alone costs on this machine (under Xvfb, software drawing).
//
// usage: bench_homesearch (under tests/support/with-services)
#include "app/entry.h"
#include "app/startup.h"
#include "benchaccount.h"
#include "state/appstate.h"
#include "support/fakeprovider.h"
#include "support/hometyping.h"
#include "analytics/analyticsconsent.h"
#include "ui/viewtestkit.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

using namespace zelvo;
using namespace zelvo::test;

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QGuiApplication app(argc, argv);
    // The process set up as the desktop program's is before its first
    // window (the graphics API, the window's buffers).
    prepareProcess(app);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    QTemporaryDir data;
    if (!writeTypingProvider(QStringLiteral(ZELVO_BENCH_FIXTURES), data.path())) {
        std::fprintf(stderr, "bench_homesearch: cannot write the provider's lists\n");
        return 1;
    }
    FakeProvider provider(data.path());
    if (!provider.listen()) {
        std::fprintf(stderr, "bench_homesearch: the loopback provider cannot listen\n");
        return 1;
    }
    AppState &state = openBenchAccount(provider);
    const CatalogPtr catalog = state.catalog();
    if (!catalog || catalog->movies.size() < TypingCatalogue::movies) {
        std::fprintf(stderr, "bench_homesearch: the provider's movies did not arrive\n");
        return 1;
    }
    std::printf("catalogue: %lld movies, %lld channels, %lld series\n", qint64(catalog->movies.size()),
                qint64(catalog->channels.size()), qint64(catalog->series.size()));

    int status = 0;
    {
        // As for a user who answered the statistics question before.
        AnalyticsConsentGateState::setAskForTest(UsageAnalyticsAsk::none);
        QQmlApplicationEngine engine;
        QQuickWindow *window = loadRootView(engine, EntryKind::Desktop);
        if (!window)
            return 1;
        window->resize(1280, 800);
        window->requestActivate();
        QQuickItem *field = nullptr;
        if (!QTest::qWaitForWindowActive(window)
            || !QTest::qWaitFor(
                [&] {
                    field = findItem(window->contentItem(), QStringLiteral("homeSearchField"));
                    return field && field->isVisible();
                },
                10000)) {
            std::fprintf(stderr, "bench_homesearch: Home's search field did not show (%s, active %d)\n",
                         field ? "hidden" : "missing", int(window->isActive()));
            return 1;
        }
        const int debounce = field->property("debounceMs").toInt();
        spinFor(500);
        field->forceActiveFocus();
        spinFor(100);

        // A still window draws nothing: an animation that never ends (a
        // blinking cursor was one) would keep it drawing at every refresh,
        // and a key's frame would queue behind those.
        {
            std::atomic<int> swaps{0}, syncs{0};
            QObject context;
            QObject::connect(window, &QQuickWindow::frameSwapped, &context, [&swaps] { ++swaps; },
                             Qt::DirectConnection);
            QObject::connect(window, &QQuickWindow::afterSynchronizing, &context, [&syncs] { ++syncs; },
                             Qt::DirectConnection);
            spinFor(1000);
            std::printf("still, with the field focused: %d frames synced and %d swapped in a second\n",
                        syncs.load(), swaps.load());
        }

        // The same number of frames without a search, for the window's own
        // cost on this machine: each a full drawing of the scene.
        const StillFrames still = stillFrames(window, 11);
        std::printf("without typing: a frame took at most %.1f ms from its request, the probe ran at most "
                    "%.1f ms late\n",
                    still.worstMs, still.lateMs);

        const TypedWord typed = typeIntoHomeSearch(window, field, QStringLiteral("amber night"), catalog);
        for (const TypedWord::Key &key : typed.keys) {
            if (key.same)
                std::printf("  \"%s\": the same search text, nothing to do\n", qPrintable(key.typed));
            else
                std::printf("  \"%s\":%*s%6.1f ms after the pause to the frame with \"%s\" (on the items at "
                            "%.1f ms)\n",
                            qPrintable(key.typed), int(12 - key.typed.size()), "", key.ms, qPrintable(key.title),
                            key.appliedMs);
        }
        if (!typed.failure.isEmpty()) {
            std::fprintf(stderr, "bench_homesearch: %s\n", qPrintable(typed.failure));
            status = 1;
        }
        std::printf("key to frame, worst: %.1f ms after the field's %d ms pause (target 50 ms)\n", typed.worstMs,
                    debounce);
        std::printf("the 5 ms probe ran at most %.1f ms late while the word was typed (target 16 ms)\n",
                    typed.lateMs);

        // The same word once more after the field was emptied: what the
        // first search paid once (glyphs drawn for the first time, the
        // dashboard's rows turned into search rows) is paid again or not.
        QTest::keySequence(window, QKeySequence::SelectAll);
        QTest::keyClick(window, Qt::Key_Backspace);
        spinFor(debounce + 300);
        const TypedWord again = typeIntoHomeSearch(window, field, QStringLiteral("amber night"), catalog);
        QString keys;
        for (const TypedWord::Key &key : again.keys)
            keys += key.same ? QString() : QStringLiteral(" %1").arg(key.ms, 0, 'f', 1);
        std::printf("typed again:%s ms; worst %.1f ms, the probe at most %.1f ms late\n", qPrintable(keys),
                    again.worstMs, again.lateMs);
    }
    StartUp::resetForTest();
    return status;
}
