// The folder browser's group actions: delete and move, one request at a
// time behind the progress dialog, the resume store kept in step.
#include "ui/homemedia/browser/serverbrowser.h"

#include "features/mediasources/fileactiontext.h"
#include "features/mediasources/mediasourceservice.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "ui/homemedia/browser/fileactions.h"
#include "ui/homemedia/browser/movetarget.h"
#include "ui/kit/l10n.h"

#include <QCoroSignal>

namespace zelvo {

// Walks the listing rather than the set of picked ids, so the entries come out in the order shown
// and ids no longer in the listing drop out. Without a selection the result is empty, which the
// actions below treat as nothing to do.
QList<MediaEntry> ServerBrowser::_pickedEntries() const
{
    QList<MediaEntry> out;
    if (!_picked)
        return out;
    for (const MediaEntry &entry : _entries) {
        if (_picked->contains(entry.id))
            out.append(entry);
    }
    return out;
}

QString ServerBrowser::_deleteMessage(const QList<MediaEntry> &entries, bool turkish)
{
    if (entries.size() == 1) {
        const QString name = QStringLiteral("“") + entries.first().name + QStringLiteral("”");
        if (entries.first().isDir) {
            return turkish ? name + QStringLiteral(" klasörü ve içindekilerin tümü sunucudan silinecek. Bu işlem geri alınamaz.")
                           : QStringLiteral("The folder ") + name
                    + QStringLiteral(" and everything in it will be deleted from the server. This can't be undone.");
        }
        return name
            + (turkish ? QStringLiteral(" sunucudan silinecek. Bu işlem geri alınamaz.")
                       : QStringLiteral(" will be deleted from the server. This can't be undone."));
    }
    // Several entries are only counted, so the sentence mentions folders in general: three picked
    // entries read "3 items will be deleted from the server, folders with everything in them."
    const QString n = QString::number(entries.size());
    return turkish ? n + QStringLiteral(" öğe sunucudan silinecek (klasörler içindekilerle birlikte). Bu işlem geri alınamaz.")
                   : n + QStringLiteral(" items will be deleted from the server, folders with everything in them. This can't be undone.");
}

QString ServerBrowser::deleteMessage() const
{
    return _deleteMessage(_pickedEntries(), L10n::active()->isTurkish());
}

// Names a folder for the messages. The connection's root has no name of its own, so it takes the
// name of the connection.
QString ServerBrowser::_folderName(const QString &path) const
{
    const MediaConnection &endpoint = _endpoint();
    // Without a base path of its own, an SMB connection has its root at the empty path and the
    // other types at "/".
    const QString base = endpoint.basePath ? *endpoint.basePath
                                           : (endpoint.type == MediaSourceType::smb ? QString() : QStringLiteral("/"));
    if (path == base)
        return _connection.name;
    // Empty pieces are skipped, so "/media/films/" and "/media/films" both give "films".
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? _connection.name : pieces.last();
}

void ServerBrowser::deletePicked(QQuickItem *anchor)
{
    _delete(_pickedEntries(), anchor);
}

void ServerBrowser::movePicked(QQuickItem *anchor)
{
    _move(_pickedEntries(), anchor);
}

namespace {

// "<done> of <n> done. " before the failure's sentence when several were asked.
QString failureText(const std::exception_ptr &error, int done, int asked)
{
    const L10nPtr l10n = L10n::active();
    QString text = fileActionErrorText(error, *l10n);
    // The placeholders are numbered because the Turkish sentence names the total first: 2 done of
    // 5 reads "2 of 5 done. " or "5 öğeden 2 tanesi yapıldı. ".
    if (asked > 1) {
        text.prepend(l10n->pick(QStringLiteral("%1 of %2 done. "), QStringLiteral("%2 öğeden %1 tanesi yapıldı. "))
                         .arg(done)
                         .arg(asked));
    }
    return text;
}

// Everything but the counter is taken by value, since the coroutine still needs it after it has
// been suspended. The first failure leaves the loop as an exception and the remaining entries stay
// untouched; the counter then tells the caller how many were finished.
QCoro::Task<std::optional<int>> deleteAll(MediaConnection endpoint, std::optional<QString> password,
                                          QList<MediaEntry> entries, QString savedId, int *done)
{
    for (const MediaEntry &entry : std::as_const(entries)) {
        auto deleting = MediaSourceService::instance().deleteEntry(endpoint, entry, password);
        co_await std::move(deleting);
        // The resume data goes only after the server has deleted the entry, so a failed deletion
        // keeps it.
        TvMediaResume::instance().forgetEntry(savedId, entry.id);
        ++*done;
    }
    co_return *done;
}

QCoro::Task<std::optional<int>> moveAll(MediaConnection endpoint, std::optional<QString> password,
                                        QList<MediaEntry> entries, QString folder, QString savedId, int *done)
{
    for (const MediaEntry &entry : std::as_const(entries)) {
        auto moving = MediaSourceService::instance().moveEntry(endpoint, entry, folder, password);
        const QString newId = co_await std::move(moving);
        // A moved entry gets a new id, and its resume data has to follow or it would stay under
        // the old one.
        TvMediaResume::instance().moveEntry(savedId, entry.id, newId);
        ++*done;
    }
    co_return *done;
}

} // namespace

QCoro::Task<void> ServerBrowser::_delete(QList<MediaEntry> entries, QPointer<QQuickItem> anchor)
{
    if (entries.isEmpty())
        co_return;
    // The screen can be closed while the action runs, so members may be used after the wait only
    // once this pointer has been checked.
    QPointer<ServerBrowser> self(this);
    // The counter is shared because deleteAll writes through a plain pointer, and the number is
    // still needed here when the task ends in an error and returns no value.
    auto done = std::make_shared<int>(0);
    // The task works on these copies and never on the screen, which may be gone before it ends.
    const MediaConnection endpoint = _endpoint();
    const std::optional<QString> password = _password;
    const QString savedId = _connection.id;
    std::function<QCoro::Task<std::optional<int>>()> task = [endpoint, password, entries, savedId, done] {
        return deleteAll(endpoint, password, entries, savedId, done.get());
    };
    const L10nPtr l10n = L10n::active();
    auto running = runFileAction<int>(anchor, l10n->pick(QStringLiteral("Deleting…"), QStringLiteral("Siliniyor…")), task);
    const FileActionResult<int> result = co_await std::move(running);
    if (!self)
        co_return;
    // The selection ends after a failure as well, since some of the picked entries may no longer
    // exist.
    _picked.reset();
    emit changed();
    if (!result.second) {
        emit note(l10n->pick(QStringLiteral("Deleted"), QStringLiteral("Silindi")), 3000, QString(), false);
        _open();
        co_return;
    }
    emit note(failureText(result.second, *done, int(entries.size())), 3000, QString(), true);
    // With nothing deleted the listing still holds, so it is read again only after partial
    // success.
    if (*done > 0)
        _open();
}

// Runs in two stages: it waits for the user to choose a folder, then moves the entries behind the
// progress dialog. The entries are fixed at the start, so a later change of the selection doesn't
// affect them.
QCoro::Task<void> ServerBrowser::_move(QList<MediaEntry> entries, QPointer<QQuickItem> anchor)
{
    if (entries.isEmpty())
        co_return;
    QPointer<ServerBrowser> self(this);
    const MediaConnection endpoint = _endpoint();
    const std::optional<QString> password = _password;
    QPointer<MoveTarget> target = new MoveTarget(endpoint, password, entries, _connection.name, this);
    target->_load();
    emit moveTargetOpened(target);
    // A receiver of the signal above may already have finished or deleted the chooser. Waiting
    // then for a signal that has already been sent would never end.
    if (target && !target->isFinished()) {
        auto finishing = qCoro(target.data(), &MoveTarget::finished);
        co_await std::move(finishing);
    }
    if (!self || !target)
        co_return;
    const std::optional<QString> folder = target->result();
    // The result is copied first. Deletion is deferred because this code may be running inside the
    // chooser's own finished signal.
    target->deleteLater();
    // No folder means that the choice was given up, so the selection stays as it was.
    if (!folder)
        co_return;
    auto done = std::make_shared<int>(0);
    const QString savedId = _connection.id;
    const QString into = *folder;
    std::function<QCoro::Task<std::optional<int>>()> task = [endpoint, password, entries, into, savedId, done] {
        return moveAll(endpoint, password, entries, into, savedId, done.get());
    };
    const L10nPtr l10n = L10n::active();
    auto running = runFileAction<int>(anchor, l10n->pick(QStringLiteral("Moving…"), QStringLiteral("Taşınıyor…")), task);
    const FileActionResult<int> result = co_await std::move(running);
    if (!self)
        co_return;
    _picked.reset();
    emit changed();
    if (!result.second) {
        emit note(l10n->pick(QStringLiteral("Moved to %1"), QStringLiteral("Taşındı: %1")).arg(_folderName(into)), 3000,
                  QString(), false);
        _open();
        co_return;
    }
    emit note(failureText(result.second, *done, int(entries.size())), 3000, QString(), true);
    // After partial success the listing still shows entries that have left the folder, so it is
    // read again.
    if (*done > 0)
        _open();
}

} // namespace zelvo
