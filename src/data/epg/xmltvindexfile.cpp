#include "data/epg/xmltvindexfile.h"

#include "core/privatefile.h"
#include "data/epg/xmltvscanner.h"

#include <QDateTime>
#include <QFileInfo>

namespace zelvo {

namespace {

// A JSON string literal. Built by hand, as the file's keys keep their
// order and QJsonObject would sort them.
void appendString(QString &out, QStringView text)
{
    out.append(u'"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"': out.append(u"\\\""); break;
        case u'\\': out.append(u"\\\\"); break;
        case u'\n': out.append(u"\\n"); break;
        case u'\r': out.append(u"\\r"); break;
        case u'\t': out.append(u"\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0')));
            else
                out.append(c);
        }
    }
    out.append(u'"');
}

} // namespace

qint64 writeXmltvIndex(const XmltvScanner &scanner, const QString &path, qint64 key, const QString &url)
{
    qint64 count = 0;
    QString text;
    text.append(QStringLiteral("{\"v\":1,\"at\":%1,\"src\":").arg(QDateTime::currentMSecsSinceEpoch()));
    appendString(text, url);
    text.append(QStringLiteral(",\"key\":%1,\"ch\":{").arg(key));
    bool first = true;
    for (auto it = scanner.programmes().cbegin(); it != scanner.programmes().cend(); ++it) {
        if (!first)
            text.append(u',');
        first = false;
        appendString(text, it.key());
        text.append(u":[");
        for (qsizetype i = 0; i < it.value().size(); ++i) {
            const XmltvProgramme &p = it.value().at(i);
            text.append(i ? QStringLiteral(",[%1,%2,").arg(p.start).arg(p.stop)
                          : QStringLiteral("[%1,%2,").arg(p.start).arg(p.stop));
            appendString(text, p.title);
            text.append(u']');
        }
        text.append(u']');
        count += it.value().size();
    }
    text.append(QStringLiteral("},\"alias\":{"));
    first = true;
    for (auto it = scanner.alias().cbegin(); it != scanner.alias().cend(); ++it) {
        if (!first)
            text.append(u',');
        first = false;
        appendString(text, it.key());
        text.append(u':');
        appendString(text, it.value());
    }
    text.append(QStringLiteral("}}"));

    // Owner-only: the index names the account's channels and its guide. A
    // temporary name of its own: a cancelled fetch may still be writing
    // while the next one starts.
    const QFileInfo target(path);
    writePrivateFile(target.absolutePath(), target.fileName(), text.toUtf8());
    return count;
}

} // namespace zelvo
