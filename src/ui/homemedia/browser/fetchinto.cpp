// Download to play: the copy of a file that cannot be streamed, in a
// folder of its own under the browser's private root, with the progress
// dialog for a tapped file and silently for the next queued one.
#include "ui/homemedia/browser/serverbrowser.h"

#include "core/log.h"
#include "features/mediasources/mediasourceexception.h"
#include "features/mediasources/mediasourceservice.h"
#include "ui/homemedia/browser/fetchedcopies.h"

#include <chrono>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

namespace zelvo {

namespace {

// One counter for the run: two attempts in the same microsecond still get
// folders of their own.
quint64 runCounter = 0;

// The attempt's folder (0700), and an empty file (0600) that the download
// fills: never a link, never someone else's.
void makeCopyPlace(const QString &folder, const QString &file)
{
    QDir().mkpath(QFileInfo(folder).absolutePath());
    const QByteArray path = QFile::encodeName(folder);
    // mkdir sets the mode as it creates the folder and fails if the name is taken, in which case
    // no file is made.
    if (::mkdir(path.constData(), 0700) != 0)
        return;
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd >= 0)
        ::close(fd);
}

// Deletes the attempt's folder and everything in it, links as links.
void drop(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isSymLink())
        QFile::remove(folder);
    else if (info.isDir())
        QDir(folder).removeRecursively();
}

// The outcome of one try: file set on success, error set on failure, and neither when it was
// cancelled. fileSystem marks the failures that freeing space may cure.
struct Attempt {
    std::optional<QString> file;
    std::exception_ptr error;
    bool fileSystem = false;
};

// Downloads once into a new folder and leaves that folder behind only on success. The parameters
// are taken by value because they must last through the wait.
QCoro::Task<Attempt> attempt(QString root, QString name, ServerBrowser::DownloadStep download,
                             std::function<bool()> cancelled, bool keepPrevious)
{
    const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // The time and the counter form the name, such as 1700000000000000-0, with -1 ending the next
    // one.
    const QString folder = QStringLiteral("%1/%2-%3").arg(root).arg(micros).arg(runCounter++);
    const QString file = folder + QLatin1Char('/') + ServerBrowser::safeName(name);
    makeCopyPlace(folder, file);
    Attempt out;
    try {
        auto downloading = download(file);
        co_await std::move(downloading);
    } catch (const FileSystemException &) {
        out.error = std::current_exception();
        out.fileSystem = true;
    } catch (...) {
        out.error = std::current_exception();
    }
    if (out.error) {
        drop(folder);
        // Stopping a transfer usually surfaces as an error; once cancelled, it is cleared so that
        // the caller shows no message.
        if (cancelled && cancelled())
            out = {};
        co_return out;
    }
    // A cancel can arrive just as the download finishes, so even a complete copy is dropped.
    if (cancelled && cancelled()) {
        drop(folder);
        co_return Attempt{};
    }
    if (!keepPrevious)
        FetchedCopies::pruneFetched(root, file);
    out.file = file;
    co_return out;
}

} // namespace

// Everything but ASCII letters, digits, underscore, dot, hyphen and space becomes an underscore,
// slashes included. For example, "Ünal: 1/2.mkv" becomes "_nal_ 1_2.mkv".
QString ServerBrowser::safeName(const QString &name)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.\\- ]"));
    QString safe = name;
    return safe.replace(unsafe, QStringLiteral("_"));
}

// Checks the root, makes room, then tries the download. The first value of the result is the file
// and the second the error; both are empty after a cancel.
QCoro::Task<ServerBrowser::Fetched> ServerBrowser::fetchInto(QString root, QString name, DownloadStep download,
                                                             std::function<bool()> cancelled, bool keepPrevious,
                                                             std::optional<QString> keep)
{
    if (const std::optional<QString> why = FetchedCopies::prepareRoot(root)) {
        zlog("homemedia", QStringLiteral("no copy folder: %1").arg(*why), LogLevel::warning);
        co_return Fetched{std::nullopt, std::make_exception_ptr(FileSystemException(why->toStdString()))};
    }
    // Nothing has to be spared for a tapped file, so the old copies go first and their space is
    // free for the new one.
    if (!keepPrevious)
        FetchedCopies::pruneFetched(root);
    // download is passed as a copy, since the second try below may need it again.
    auto trying = attempt(root, name, download, cancelled, keepPrevious);
    const Attempt first = co_await std::move(trying);
    // There is one retry at most, and only if the disk failed and pruning really removed
    // something; otherwise the same try would meet the same conditions. The copy at keep survives
    // because it may be playing. A cancelled try has fileSystem false and never gets here.
    if (keepPrevious && keep && first.fileSystem && FetchedCopies::pruneFetched(root, keep) > 0) {
        auto again = attempt(root, name, download, cancelled, keepPrevious);
        const Attempt second = co_await std::move(again);
        co_return Fetched{second.file, second.error};
    }
    co_return Fetched{first.file, first.error};
}

// Binds the entry to the media source service and leaves folders, pruning and the retry to
// fetchInto.
QCoro::Task<ServerBrowser::Fetched> ServerBrowser::_fetchToTemp(MediaEntry entry, std::function<bool()> cancelled,
                                                                bool keepPrevious, FetchProgress onProgress)
{
    QPointer<ServerBrowser> self(this);
    // The endpoint and password are read when the download starts.
    DownloadStep download = [self, entry, cancelled, onProgress](QString file) -> QCoro::Task<void> {
        // Thrown, not returned, so that attempt removes the folder it has already made.
        if (!self)
            throw MediaSourceException(QStringLiteral("cancelled"));
        auto progress = [onProgress](qint64 received, std::optional<qint64> total) {
            // 50 of 200 bytes gives 0.25; an unknown or zero total gives nullopt, which also
            // avoids dividing by zero.
            if (onProgress)
                onProgress(total && *total > 0 ? std::optional<double>(double(received) / double(*total))
                                               : std::nullopt);
        };
        auto downloading = MediaSourceService::instance().downloadTo(self->_endpoint(), entry, file, cancelled,
                                                                    progress, self->_password);
        co_await std::move(downloading);
    };
    auto fetching = fetchInto(FetchedCopies::root(), entry.name, std::move(download), cancelled, keepPrevious,
                              keepPrevious ? _lastOpened : std::nullopt);
    co_return co_await std::move(fetching);
}

// Downloads a tapped file behind a dialog. Without an anchor, engine or window, or if the dialog
// can't be created, the download still runs, but with no progress shown and no way to cancel.
QCoro::Task<ServerBrowser::Fetched> ServerBrowser::_downloadToTemp(MediaEntry entry)
{
    // Shared, because the dialog's destroyed handler and the download's cancel test both use the
    // flag.
    auto cancelled = std::make_shared<bool>(false);
    QPointer<QObject> dialog;
    QMetaObject::Connection closing;
    if (QQmlEngine *engine = _anchor ? qmlEngine(_anchor) : nullptr; engine && _anchor->window()) {
        QQuickItem *host = _anchor->window()->contentItem();
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Zelvo/HomeMedia/DownloadToPlayDialog.qml")));
        dialog = component.createWithInitialProperties(
            {{QStringLiteral("parent"), QVariant::fromValue(host)}, {QStringLiteral("name"), entry.name}},
            engine->rootContext());
        if (dialog) {
            // Owned by the window's content item, the dialog is destroyed along with it, which
            // then counts as a cancel too.
            dialog->setParent(host);
            // Cancel closes the dialog at once; the transfer stops at its next chunk.
            connect(dialog, SIGNAL(cancelClicked()), dialog, SLOT(deleteLater()));
            // Cancelling is tied to the dialog's destruction, so every way of losing it stops the
            // transfer, not just the cancel button.
            closing = QObject::connect(dialog, &QObject::destroyed, [cancelled] { *cancelled = true; });
            QMetaObject::invokeMethod(dialog, "open");
        } else {
            zlog("homemedia", component.errorString(), LogLevel::warning);
        }
    }
    auto fetching = _fetchToTemp(
        entry, [cancelled] { return *cancelled; }, false, [dialog](std::optional<double> fraction) {
            // The dialog may already be gone while chunks still arrive. -1 tells it that the
            // fraction is unknown.
            if (dialog)
                dialog->setProperty("fraction", fraction ? *fraction : -1.0);
        });
    Fetched fetched = co_await std::move(fetching);
    // Disconnected before the dialog is deleted, so that closing it after the download isn't taken
    // for a cancel.
    QObject::disconnect(closing);
    if (dialog)
        dialog->deleteLater();
    co_return fetched;
}

} // namespace zelvo
