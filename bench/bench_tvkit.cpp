// The television kit's two hot paths. The channel-number memo of a
// 50,000-channel catalogue that merges channels, built once, beside a plain
// QHash pass over the same keys (target: at most 1.5 times as long). One
// focus move among 200 controls beside mapping their 200 rectangles to the
// scene once (target: at most twice as long).
#include "tv/ui/kit/tvchannelnumbers.h"
#include "tv/ui/kit/focus/tvfocusitem.h"
#include "tv/ui/kit/focus/tvfocusnav.h"
#include "tv/ui/kit/focus/tvroute.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace zelvo;

namespace {

constexpr int kChannels = 50000;
constexpr int kColumns = 20, kRows = 10;

double bestMs(int runs, const std::function<void()> &work)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        best = std::min(best, clock.nsecsElapsed() / 1e6);
    }
    return best;
}

CatalogPtr makeCatalog()
{
    auto catalog = std::make_shared<Catalog>();
    catalog->channels.reserve(kChannels);
    for (int i = 0; i < kChannels; ++i) {
        auto channel = std::make_shared<Channel>();
        channel->id = QString::number(i);
        channel->key = QStringLiteral("live:") + channel->id;
        LiveVariant variant;
        variant.streamId = i;
        channel->variants.append(variant);
        // One merged channel: the whole catalogue is numbered by position.
        if (i == kChannels - 1)
            channel->variants.append(variant);
        catalog->channels.append(channel);
    }
    return catalog;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);

    const CatalogPtr keys = makeCatalog();
    qint64 sink = 0;
    const double plain = bestMs(7, [&] {
        QHash<QString, qint64> numbers;
        numbers.reserve(keys->channels.size());
        qint64 position = 0;
        for (const ChannelPtr &channel : keys->channels)
            numbers.insert(channel->key, ++position);
        sink += numbers.size();
    });
    QList<CatalogPtr> catalogs;
    for (int i = 0; i < 7; ++i)
        catalogs.append(makeCatalog());
    int next = 0;
    const double memo = bestMs(7, [&] { sink += tvMergedNumbers(catalogs[next++]).size(); });
    std::printf("channel-number memo, %d channels: %.2f ms, QHash pass %.2f ms, ratio %.2f (target <= 1.5)\n",
                kChannels, memo, plain, memo / plain);

    TvRoute route;
    route.setSize(QSizeF(kColumns * 60, kRows * 60));
    auto *grid = new QQuickItem(&route);
    grid->setSize(route.size());
    QList<QQuickItem *> controls;
    for (int i = 0; i < kColumns * kRows; ++i) {
        auto *control = new TvFocusItem(grid);
        control->setPosition(QPointF(i % kColumns * 60, i / kColumns * 60));
        control->setSize(QSizeF(50, 50));
        controls.append(control);
    }
    QQuickItem *from = controls[kRows / 2 * kColumns + kColumns / 2];
    // Each sample repeats the work 100 times: one pass takes microseconds.
    constexpr int kRepeats = 100;
    const double mapOnce = bestMs(30, [&] {
        for (int r = 0; r < kRepeats; ++r) {
            for (QQuickItem *control : std::as_const(controls))
                sink += qint64(control->mapRectToScene(QRectF(0, 0, control->width(), control->height())).left());
        }
    }) / kRepeats;
    QQuickItem *target = nullptr;
    const double move = bestMs(30, [&] {
        for (int r = 0; r < kRepeats; ++r)
            target = tvFocusTarget(from, Qt::Key_Right);
    }) / kRepeats;
    std::printf("focus move among %d controls: %.3f ms, mapping their rectangles %.3f ms, ratio %.2f (target <= 2)%s\n",
                int(controls.size()), move, mapOnce, move / mapOnce,
                target == controls[kRows / 2 * kColumns + kColumns / 2 + 1] ? "" : " WRONG TARGET");
    return sink < 0;
}
