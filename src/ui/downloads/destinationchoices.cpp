#include "ui/downloads/destinationchoices.h"

#include "features/downloads/downloadservice.h"
#include "ui/downloads/offlinel10n.h"

namespace zelvo {

DestinationChoices::DestinationChoices(QObject *parent) : QObject(parent) {}

void DestinationChoices::load(const QString &preselected)
{
    const DownloadService &downloads = DownloadService::instance();
    loadFrom(downloads.destinations(), downloads.otherServers(), preselected);
}

void DestinationChoices::loadFrom(const QList<ConnDestination> &writable, const QList<QPair<bool, QString>> &others,
                                  const QString &preselected)
{
    const L10nPtr l = offlineL10n();
    _servers.clear();
    _initial.clear();
    for (const ConnDestination &destination : writable) {
        const MediaConnection &server = destination.connection();
        const QString kind = server.type == MediaSourceType::ftp ? QStringLiteral("FTP") : QStringLiteral("WebDAV");
        _servers.append(QVariantMap{{QStringLiteral("id"), server.id},
                                    {QStringLiteral("name"), server.name},
                                    {QStringLiteral("subtitle"), server.host + QStringLiteral(" · ") + kind}});
        if (!preselected.isEmpty() && server.id == preselected)
            _initial = preselected;
    }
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

QVariantMap DestinationChoices::answer(const QString &selected, const QString &folder) const
{
    for (qsizetype i = 0; i < _writable && !selected.isEmpty(); ++i) {
        const QVariantMap server = _servers.at(i).toMap();
        if (server.value(QStringLiteral("id")).toString() == selected) {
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
