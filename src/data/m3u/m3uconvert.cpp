#include "data/m3u/m3uconvert.h"

#include "core/linkurl.h"
#include "core/privatefile.h"
#include "data/m3u/m3uconverter.h"
#include "data/m3u/m3ufile.h"

#include <QMetaObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#ifdef __GLIBC__
#include <malloc.h> // malloc_trim
#endif

namespace zelvo {

namespace {

// Many small temporaries leave room between what stays that the allocator
// keeps resident (some megabytes on a large playlist): handed back, in a few
// milliseconds.
void giveBackFreed()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

M3uIndex Converter::run()
{
    makePrivateDir(_dir);
    // What the parsers' threads freed stays in their arenas otherwise, one
    // per thread: more the more cores read the file.
    giveBackFreed();
    classify();
    prepare();
    build();
    makeNameKeys();
    // What the claims and the keys freed, before the series and the last
    // pass add to the peak.
    giveBackFreed();
    for (const QString &url : guideUrls) {
        if (const std::optional<LinkUrl> parsed = LinkUrl::parse(url))
            addHost(parsed->host);
    }
    _index.epg = guideUrls;
    _index.drm = drmSkipped;
    writeOutput();
    return std::move(_index);
}

M3uIndex convertM3u(const M3uPlaylist &playlist, const QString &outDir)
{
    std::vector<M3uBatch> batches;
    for (qsizetype i = 0; i < playlist.entries.size(); ++i) {
        if (i % kM3uBatchSize == 0)
            batches.emplace_back();
        batches.back().append(playlist.entries[i]);
    }
    Converter converter(std::move(batches), outDir);
    converter.guideUrls = playlist.guideUrls;
    converter.drmSkipped = playlist.drmSkipped;
    return converter.run();
}

M3uIndex convertM3uFile(const QString &path, const QString &outDir, const M3uSend &send)
{
    std::vector<M3uBatch> batches;
    const M3uStreamed read
        = parseM3uFileBatches(path, send, [&batches](M3uBatch &&batch) { batches.push_back(std::move(batch)); });
    if (send)
        send(read.entries);
    Converter converter(std::move(batches), outDir);
    converter.guideUrls = read.guideUrls;
    converter.drmSkipped = read.drmSkipped;
    return converter.run();
}

QFuture<M3uIndex> convertM3uFileAsync(QString path, QString outDir, QObject *receiver,
                                      std::function<void(qint64 count)> onCount)
{
    // Counts are posted to a helper object of the calling thread; the
    // worker keeps it alive, and it is deleted there once the worker has
    // let go of it.
    const std::shared_ptr<QObject> port(new QObject, [](QObject *object) { object->deleteLater(); });
    const QPointer<QObject> target(receiver);
    M3uSend send = [port, target, onCount](qint64 count) {
        QMetaObject::invokeMethod(
            port.get(),
            [target, onCount, count] {
                if (target && onCount)
                    onCount(count);
            },
            Qt::QueuedConnection);
    };
    return QtConcurrent::run([path = std::move(path), outDir = std::move(outDir), send = std::move(send)] {
        try {
            return convertM3uFile(path, outDir, send);
        } catch (const std::exception &error) {
            throw M3uConvertError(error.what(), std::current_exception());
        }
    });
}

} // namespace zelvo
