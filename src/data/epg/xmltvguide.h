#pragma once

#include "data/epg/xmltvprogramme.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace zelvo {

// A guide index read back from "epg_index.json": immutable, answering the
// short guide of a channel in the entry shape every source uses ("title"
// as Base64 of UTF-8, "start_timestamp" and "stop_timestamp" as decimal
// epoch seconds).
class XmltvGuide {
public:
    XmltvGuide() = default;
    XmltvGuide(QDateTime at, QHash<QString, QList<XmltvProgramme>> programmes, QHash<QString, QString> alias,
               std::optional<QString> src, std::optional<qint64> key);

    // When the index was written (local time; the epoch when unknown).
    const QDateTime &at() const { return _at; }
    const QHash<QString, QList<XmltvProgramme>> &programmes() const { return _programmes; }
    const QHash<QString, QString> &alias() const { return _alias; }
    // The guide address it was fetched from.
    const std::optional<QString> &src() const { return _src; }
    // The guide key it was made for.
    const std::optional<qint64> &key() const { return _key; }

    // None for a missing or unreadable file or one that is not a JSON
    // object; entries of the wrong shape are skipped. Never throws.
    static std::optional<XmltvGuide> read(const QString &path);

    // Up to limit programmes of one channel that have not ended at now,
    // in list order: the channel of tvgId, else the one the alias gives
    // for nameKey.
    QList<QJsonObject> shortEpg(const std::optional<QString> &tvgId, qint64 limit,
                                const std::optional<QString> &nameKey, const QDateTime &now) const;

private:
    QDateTime _at;
    QHash<QString, QList<XmltvProgramme>> _programmes;
    QHash<QString, QString> _alias;
    std::optional<QString> _src;
    std::optional<qint64> _key;
};

} // namespace zelvo
