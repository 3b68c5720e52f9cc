// zelvo-tool m3u-convert: the conversion of an M3U account's download, run
// on a local file, for trying a provider's playlist by hand.
#include "tools/zelvo-tool/m3uconvert.h"

#include "core/privatefile.h"
#include "data/catalog/listset.h"
#include "data/m3u/m3uconvert.h"
#include "data/m3u/m3uparser.h"
#include "l10n/applocalizations.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <cstdio>

namespace zelvo::tool {

namespace {

// The sign-in of an M3U account looks at this much of the body.
constexpr qint64 kSniffBytes = 65536;

QString readingText(qint64 count)
{
    const L10nPtr texts = deviceL10n();
    const QString number = QLocale(texts->localeName()).toString(count);
    return texts->pick(QStringLiteral("Reading the list (%1 entries)").arg(number),
                       QStringLiteral("Liste okunuyor (%1 kayıt)").arg(number));
}

} // namespace

int runM3uConvert(const QStringList &args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "m3u-convert: expected PLAYLIST_FILE OUTDIR\n"
                             "usage: zelvo-tool m3u-convert PLAYLIST_FILE OUTDIR\n");
        return 2;
    }
    const QString path = args.at(0);
    const QString dir = QDir(args.at(1)).absolutePath();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "m3u-convert: cannot open %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return 1;
    }
    if (!looksLikeM3u(QString::fromUtf8(file.read(kSniffBytes)))) {
        std::fprintf(stderr, "m3u-convert: %s is not an M3U playlist\n", qPrintable(path));
        return 1;
    }
    file.close();

    QElapsedTimer timer;
    timer.start();
    // As a refresh does it: converted into a staging folder, then
    // committed as one set, so that a folder the program reads never shows
    // half of the new lists.
    const QStringList files = ListSet::listFiles() + QStringList{QLatin1String(M3uIndex::fileName)};
    QString staging;
    try {
        makePrivateDir(dir);
        staging = ListSet::makeStaging(dir, QStringLiteral(".m3u_staging_"));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "m3u-convert: %s\n", error.what());
        return 1;
    }
    QEventLoop loop;
    QFutureWatcher<M3uIndex> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    // Counts come every 2000 entries, thousands of them for a big list: a
    // few lines a second are shown, and the final count always.
    QElapsedTimer shown;
    qint64 latest = -1;
    bool latestShown = true;
    const auto show = [](qint64 count) { std::fprintf(stderr, "%s\n", qPrintable(readingText(count))); };
    watcher.setFuture(convertM3uFileAsync(path, staging, &loop, [&](qint64 count) {
        latest = count;
        latestShown = !shown.isValid() || shown.elapsed() >= 250;
        if (latestShown) {
            show(count);
            shown.start();
        }
    }));
    loop.exec();
    if (!latestShown)
        show(latest);
    try {
        watcher.future().waitForFinished();
        ListSet::commit(dir, staging, files);
    } catch (const std::exception &error) {
        QDir(staging).removeRecursively(); // not committed: still ours
        std::fprintf(stderr, "m3u-convert: %s\n", error.what());
        return 1;
    }

    for (const QString &name : files)
        std::printf("%s\t%lld\n", qPrintable(name), static_cast<long long>(QFileInfo(QDir(dir).filePath(name)).size()));
    std::fprintf(stderr, "convert_ms=%lld\n", static_cast<long long>(timer.elapsed()));
    return 0;
}

} // namespace zelvo::tool
