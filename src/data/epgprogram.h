#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace zelvo {

// One programme of a channel's short guide.
//
// Sources answer the short guide as entries in the Xtream shape: "title"
// (Base64 of the UTF-8 title, or plain text), "start_timestamp" and
// "stop_timestamp" (epoch seconds, as text or integer), and as fallbacks
// "start" and "end" or "stop" (ISO 8601 date and time, local when without
// a zone).
struct EpgProgram {
    QString title;
    QDateTime start; // local time
    QDateTime end;   // local time
};

// The programmes that have not ended at now (one ending exactly at now
// stays), earliest start first. Elements that are not objects, or whose
// times cannot be read, are skipped.
QList<EpgProgram> parseUpcomingEpg(const QJsonArray &entries, const QDateTime &now);

// A guide text: Base64 of UTF-8 when it decodes to readable text, else the
// text as given; trimmed either way. A missing or null value gives an
// empty text.
QString decodeEpgText(const QJsonValue &value);

} // namespace zelvo
