/*
 * Reads fixture files from one folder, looks up ids in their JSON and fills placeholders in their
 * text. File contents are reached through read(), which relies on filePath() to keep names inside
 * the folder, so a rejected name looks just like a missing file. The id lookups parse the files
 * again on each call, so edits to a fixture show at once. expand() and the two HTTP date helpers
 * work on their arguments alone.
 */
#include "support/fakeproviderdata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

namespace zelvo::test {

namespace {

// Lets callers walk a JSON array and an object keyed by id or season the same way; the keys are
// dropped. A document that failed to parse gives an empty list.
QList<QJsonValue> entries(const QJsonDocument &doc)
{
    QList<QJsonValue> out;
    if (doc.isArray()) {
        for (const QJsonValue &v : doc.array())
            out.append(v);
    } else if (doc.isObject()) {
        for (const QJsonValue &v : doc.object())
            out.append(v);
    }
    return out;
}

// Brings ids to one form, so that 42, "42" and " 42 " compare equal. Fractions are cut off, and
// types other than string and number give an empty string.
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().trimmed();
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    return {};
}

} // namespace

// The canonical path is empty when the folder does not exist, and filePath() then refuses every
// name.
FakeProviderData::FakeProviderData(const QString &dir)
    : _dir(QFileInfo(dir).canonicalFilePath())
{
}

QString FakeProviderData::filePath(const QString &name) const
{
    // Only a whole ".." segment is refused; a name such as "a..b.json" passes.
    if (_dir.isEmpty() || name.isEmpty() || QDir::isAbsolutePath(name)
        || name.split(u'/').contains(QStringLiteral("..")))
        return {};
    const QFileInfo info(QDir(_dir).filePath(name));
    const QString canonical = info.canonicalFilePath();
    // Compared after symbolic links are resolved, so a link leading out of the folder is refused.
    // The added slash keeps a sibling such as "/data/provider2" from passing for "/data/provider".
    if (canonical.isEmpty() || !info.isFile() || !canonical.startsWith(_dir + u'/'))
        return {};
    return canonical;
}

QByteArray FakeProviderData::read(const QString &name, bool *found) const
{
    QFile file(filePath(name));
    const bool ok = !file.fileName().isEmpty() && file.open(QIODevice::ReadOnly);
    // Tells an empty file from a missing one, as both return no bytes.
    if (found)
        *found = ok;
    return ok ? file.readAll() : QByteArray();
}

QDateTime FakeProviderData::modified(const QString &name) const
{
    const QString path = filePath(name);
    return path.isEmpty() ? QDateTime() : QFileInfo(path).lastModified();
}

bool FakeProviderData::listHasId(const QString &listFile, const QString &idField, qint64 id) const
{
    const QJsonDocument doc = QJsonDocument::fromJson(read(listFile));
    const QString wanted = QString::number(id);
    for (const QJsonValue &entry : entries(doc)) {
        if (textOf(entry.toObject().value(idField)) == wanted)
            return true;
    }
    return false;
}

bool FakeProviderData::hasEpisode(const QString &episodeId) const
{
    const QDir infoDir(QDir(_dir).filePath(QStringLiteral("series_info")));
    const QStringList names = infoDir.entryList({QStringLiteral("*.json")}, QDir::Files);
    for (const QString &name : names) {
        const QJsonObject info =
            QJsonDocument::fromJson(read(QStringLiteral("series_info/") + name)).object();
        const QJsonValue episodes = info.value(u"episodes");
        // Seasons may come as an array of episode arrays or as an object of them.
        const QJsonDocument seasons = episodes.isArray() ? QJsonDocument(episodes.toArray())
                                                         : QJsonDocument(episodes.toObject());
        for (const QJsonValue &season : entries(seasons)) {
            for (const QJsonValue &episode : season.toArray()) {
                if (textOf(episode.toObject().value(u"id")) == episodeId)
                    return true;
            }
        }
    }
    return false;
}

QByteArray FakeProviderData::expand(const QByteArray &text, const Context &context)
{
    static const QRegularExpression placeholder(
        QStringLiteral(R"(\{\{(base|username|password|epoch|xmltv|datetime)(?::([+-]?\d{1,7}))?\}\})"));
    const QString source = QString::fromUtf8(text);
    // Times start from the whole minute and offsets count in minutes: at 12:34:56 UTC,
    // "{{xmltv:-90}}" gives 11:04:00.
    QDateTime minute = context.now.toUTC();
    minute.setTime(QTime(minute.time().hour(), minute.time().minute()));

    QString out;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(source);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(source).sliced(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString name = m.captured(1);
        const QDateTime at = minute.addSecs(m.captured(2).toLongLong() * 60);
        if (name == u"base")
            out += context.base;
        else if (name == u"username")
            out += QString::fromLatin1(QUrl::toPercentEncoding(context.username, "!~*'()"));
        else if (name == u"password")
            out += QString::fromLatin1(QUrl::toPercentEncoding(context.password, "!~*'()"));
        else if (name == u"epoch")
            out += QString::number(at.toSecsSinceEpoch());
        else if (name == u"xmltv")
            out += at.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(" +0000");
        else
            out += at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // Unknown placeholders stay as written, and inserted values are not expanded again.
    out += QStringView(source).sliced(last);
    return out.toUtf8();
}

QByteArray FakeProviderData::httpDate(const QDateTime &time)
{
    return QLocale::c()
        .toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

QDateTime FakeProviderData::parseHttpDate(const QByteArray &text)
{
    // The quoted GMT is matched as plain text, so the result is first taken as local time;
    // setTimeSpec then relabels it as UTC without shifting the clock, which toUTC() would do.
    QDateTime time = QLocale::c().toDateTime(QString::fromLatin1(text.trimmed()),
                                             QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (time.isValid())
        time.setTimeSpec(Qt::UTC);
    return time;
}

} // namespace zelvo::test
