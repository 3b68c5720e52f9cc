#include "data/epg/xmltvindexfile.h"

#include "data/epg/xmltvscanner.h"

#include <QDateTime>
#include <QFile>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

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

void replaceFile(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    if (!MoveFileExW(reinterpret_cast<const wchar_t *>(from.utf16()), reinterpret_cast<const wchar_t *>(to.utf16()),
                     MOVEFILE_REPLACE_EXISTING))
        throw std::runtime_error(QStringLiteral("Cannot replace %1: error %2").arg(to).arg(GetLastError()).toStdString());
#else
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw std::runtime_error(
            QStringLiteral("Cannot replace %1: %2").arg(to, QString::fromLocal8Bit(std::strerror(errno))).toStdString());
#endif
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

    const QString temp = path + QStringLiteral(".tmp");
    QFile::remove(temp); // a leftover would keep its own permissions
    QFile file(temp);
    const QByteArray bytes = text.toUtf8();
    // Owner-only: the index names the account's channels and its guide.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFile::ReadOwner | QFile::WriteOwner)
        || file.write(bytes) != bytes.size() || !file.flush()) {
        const QString error = file.errorString();
        file.close();
        QFile::remove(temp);
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(temp, error).toStdString());
    }
    file.close();
    try {
        replaceFile(temp, path);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    return count;
}

} // namespace zelvo
