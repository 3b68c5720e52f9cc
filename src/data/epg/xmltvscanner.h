#pragma once

#include "data/epg/xmltvprogramme.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>

namespace zelvo {

// A streaming reader of one XMLTV document: it takes the decoded text in
// pieces of any size, looks only at the channel, display-name, programme
// and title elements, and keeps the programmes of the wanted channels
// (by guide id, or by the guide name key of a display name) that end after
// the window start and start before the window end. It never builds a
// document tree and never fails on malformed markup.
class XmltvScanner {
public:
    // Unfinished markup longer than this is dropped.
    static constexpr qsizetype maxCarry = 1'048'576;
    // A display name or title is cut at this many characters.
    static constexpr qsizetype defaultMaxText = 65'536;

    XmltvScanner(qint64 windowStart, QSet<QString> ids, QSet<QString> names, qint64 windowEnd,
                 qsizetype maxText = defaultMaxText);

    // The next piece of the document.
    void add(QStringView text);
    // Ends the scan: each channel's programmes sorted by start, one per
    // start time (the first in the file).
    void close();

    // Channel id to its programmes.
    const QMap<QString, QList<XmltvProgramme>> &programmes() const { return _programmes; }
    // Name key to the first guide channel whose display name had it.
    const QMap<QString, QString> &alias() const { return _alias; }
    const QSet<QString> &matchedChannels() const { return _matched; }

    // Character references and the five XML entities decoded; any other
    // reference stays as written, one out of range is removed.
    static QString decode(const QString &text);

private:
    enum class Capture { none, displayName, title };
    struct Current {
        QString channel;
        qint64 start = 0;
        qint64 stop = 0;
    };

    void _tag(QStringView inner);
    void _end(QStringView name);
    // Each attribute's name and raw value, in order; a later one of the
    // same name is meant to replace an earlier one.
    static void _attrs(QStringView inner, const std::function<void(QStringView, QStringView)> &take);
    static QString attrValue(QStringView value);
    void append(QStringView text);
    void startCapture(Capture capture);

    qint64 _windowStart;
    qint64 _windowEnd;
    QSet<QString> _ids;
    QSet<QString> _names;
    qsizetype _maxText;

    QMap<QString, QList<XmltvProgramme>> _programmes;
    QMap<QString, QString> _alias;
    QSet<QString> _matched;
    QString _carry;
    std::optional<QString> _channel;
    // The wanted name keys of the current channel's display names, in
    // order and each once. The names themselves are not kept: a guide can
    // give one channel any number of them.
    QStringList _channelKeys;
    std::optional<Current> _programme;
    std::optional<QString> _title;
    Capture _capture = Capture::none;
    QString _buffer;
};

// An XMLTV time ("20240101120000 +0300", seconds and zone optional) as
// epoch seconds; none when it does not begin like one.
std::optional<qint64> parseXmltvTime(QStringView text);

} // namespace zelvo
