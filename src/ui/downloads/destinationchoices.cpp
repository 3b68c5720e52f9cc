/*
 * Builds the rows from which a server is chosen for saving downloads, and turns the choice into an
 * answer. load() fills the rows through loadFrom() at once, then starts one write check per
 * writable server, whose result checked() works into the row. The first _writable entries of
 * _servers are the selectable ones and those after them only explain why they can't be used, so
 * loops over selectable rows stop at _writable. _generation ties each check to the load that
 * started it.
 */
#include "ui/downloads/destinationchoices.h"

#include "features/downloads/downloadservice.h"
#include "features/downloads/offlinetext.h"
#include "ui/downloads/offlinel10n.h"

namespace zelvo {

DestinationChoices::DestinationChoices(QObject *parent) : QObject(parent) {}

namespace {

// Gives for example "nas · FTP". Every type other than ftp is labelled WebDAV, so another kind of
// writable server needs its own case here.
QString subtitleOf(const MediaConnection &server)
{
    const QString kind = server.type == MediaSourceType::ftp ? QStringLiteral("FTP") : QStringLiteral("WebDAV");
    return server.host + QStringLiteral(" · ") + kind;
}

} // namespace

void DestinationChoices::load(const QString &preselected)
{
    const DownloadService &downloads = DownloadService::instance();
    const QList<ConnDestination> writable = downloads.destinations();
    // Must run before the checks start: it raises _generation, and a check carrying the old number
    // would have its result dropped.
    loadFrom(writable, downloads.otherServers(), preselected);
    if (!downloads.writeCheckHook)
        return;
    // The checks are not awaited, so they run side by side and a slow server does not hold up the
    // rows or the other results.
    for (const ConnDestination &destination : writable)
        _check(this, _generation, destination);
}

QCoro::Task<void> DestinationChoices::_check(QPointer<DestinationChoices> self, quint64 generation,
                                             ConnDestination destination)
{
    const QString id = destination.connection().id;
    std::optional<QString> problem;
    try {
        QCoro::Task<std::optional<QString>> checking = DownloadService::instance().writeCheckHook(destination);
        problem = co_await std::move(checking);
    } catch (...) {
        // Not known: the server stays offered as it is.
        co_return;
    }
    // A result that comes after a newer load is dropped, since its rows may describe other
    // servers.
    if (self && self->_generation == generation)
        self->checked(id, problem);
}

// "read-only" and "auth" block the row and replace its subtitle. "unreachable" may pass, so the
// row stays selectable and the note is appended, as in "nas · FTP · Couldn't reach it just now".
// No problem, or an unknown code, leaves the row as it was.
void DestinationChoices::checked(const QString &id, const std::optional<QString> &problem)
{
    const L10nPtr l = offlineL10n();
    for (qsizetype i = 0; i < _writable; ++i) {
        QVariantMap server = _servers.at(i).toMap();
        if (server.value(QStringLiteral("id")).toString() != id)
            continue;
        const QString code = problem.value_or(QString());
        if (code == QLatin1String("read-only")) {
            server.insert(QStringLiteral("blocked"), true);
            server.insert(QStringLiteral("subtitle"), offlineUploadFailureText(*l, code));
        } else if (code == QLatin1String("auth")) {
            server.insert(QStringLiteral("blocked"), true);
            server.insert(QStringLiteral("subtitle"),
                          l->pick(QStringLiteral("The server didn't accept the user name or password"),
                                  QStringLiteral("Sunucu kullanıcı adını ya da şifreyi kabul etmedi")));
        } else if (code == QLatin1String("unreachable")) {
            server.insert(QStringLiteral("subtitle"),
                          server.value(QStringLiteral("subtitle")).toString() + QStringLiteral(" · ")
                              + l->pick(QStringLiteral("Couldn't reach it just now"),
                                        QStringLiteral("Şu an ulaşılamadı")));
        } else {
            continue;
        }
        // server is a copy of the row, so the changes count only once it is written back.
        _servers[i] = server;
        // A preselected server that turns out to be blocked must not stay the initial choice.
        if (_initial == id && server.value(QStringLiteral("blocked")).toBool())
            _initial.clear();
        Q_EMIT loaded();
    }
}

bool DestinationChoices::offers(const QString &id) const
{
    // The empty id means that no server is chosen, which is always possible. The rows after
    // _writable carry an empty id too, but they are never compared.
    if (id.isEmpty())
        return true;
    for (qsizetype i = 0; i < _writable; ++i) {
        const QVariantMap server = _servers.at(i).toMap();
        if (server.value(QStringLiteral("id")).toString() == id)
            return !server.value(QStringLiteral("blocked")).toBool();
    }
    return false;
}

void DestinationChoices::loadFrom(const QList<ConnDestination> &writable, const QList<QPair<bool, QString>> &others,
                                  const QString &preselected)
{
    const L10nPtr l = offlineL10n();
    ++_generation;
    _servers.clear();
    _initial.clear();
    for (const ConnDestination &destination : writable) {
        const MediaConnection &server = destination.connection();
        _servers.append(QVariantMap{{QStringLiteral("id"), server.id},
                                    {QStringLiteral("name"), server.name},
                                    {QStringLiteral("subtitle"), subtitleOf(server)},
                                    {QStringLiteral("blocked"), false}});
        // The preselection holds only if that server is still among the writable ones; otherwise
        // _initial stays empty.
        if (!preselected.isEmpty() && server.id == preselected)
            _initial = preselected;
    }
    // Marks the border between selectable and explanatory rows, so the writable servers have to be
    // appended first.
    _writable = int(writable.size());
    for (const auto &[dlna, name] : others) {
        const QString why = dlna ? l->pick(QStringLiteral("DLNA is read-only: files can't be saved to it"),
                                           QStringLiteral("DLNA salt okunur: dosya kaydedilemez"))
                                 : l->pick(QStringLiteral("Not yet supported for downloads"),
                                           QStringLiteral("İndirmeler için henüz desteklenmiyor"));
        _servers.append(QVariantMap{{QStringLiteral("id"), QString()},
                                    {QStringLiteral("name"), name},
                                    {QStringLiteral("subtitle"), why},
                                    {QStringLiteral("dlna"), dlna}});
    }
    Q_EMIT loaded();
}

// Looks the selection up again instead of relying on the page, because a check may have blocked
// the row after it was picked. A blocked, unknown or empty selection gives three empty strings, so
// a folder is never returned without its server. Spaces around the folder are cut: " Films "
// becomes "Films".
QVariantMap DestinationChoices::answer(const QString &selected, const QString &folder) const
{
    for (qsizetype i = 0; i < _writable && !selected.isEmpty(); ++i) {
        const QVariantMap server = _servers.at(i).toMap();
        if (server.value(QStringLiteral("id")).toString() == selected && !server.value(QStringLiteral("blocked")).toBool()) {
            return {{QStringLiteral("serverId"), selected},
                    {QStringLiteral("serverName"), server.value(QStringLiteral("name"))},
                    {QStringLiteral("folder"), folder.trimmed()}};
        }
    }
    return {{QStringLiteral("serverId"), QString()},
            {QStringLiteral("serverName"), QString()},
            {QStringLiteral("folder"), QString()}};
}

} // namespace zelvo
