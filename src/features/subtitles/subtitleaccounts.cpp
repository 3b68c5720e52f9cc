#include "features/subtitles/subtitleaccounts.h"

#include "data/securestorage.h"

#include <QPointer>

#ifndef ZELVO_OPENSUBTITLES_KEY
#define ZELVO_OPENSUBTITLES_KEY ""
#endif

namespace zelvo {

namespace {

const QString kPrefix = QStringLiteral("subsvc.");

QCoro::Task<void> store(QString name, std::optional<QString> value, bool mayRemove)
{
    SecureStorage &storage = SecureStorage::instance();
    if (value && !value->trimmed().isEmpty()) {
        auto writing = storage.write(kPrefix + name, *value);
        co_await writing;
    } else if (mayRemove) {
        auto removing = storage.remove(kPrefix + name);
        co_await removing;
    }
}

} // namespace

QString SubtitleAccounts::appOpenSubtitlesKey()
{
    return QStringLiteral(ZELVO_OPENSUBTITLES_KEY).trimmed();
}

QString SubtitleAccounts::effectiveOpenSubtitlesKey() const
{
    const QString own = osKey.value_or(QString());
    return own.isEmpty() ? appOpenSubtitlesKey() : own;
}

QCoro::Task<void> SubtitleAccounts::load()
{
    if (_loaded)
        co_return;
    // The accounts may go while secure storage makes them wait (their
    // services are replaced): nothing is written to them after that. The
    // storage is taken anew for each read, as it may be replaced too.
    const QPointer<SubtitleAccounts> self(this);
    std::optional<QString> *fields[] = {&osKey, &osUser, &osPass, &subsourceKey};
    const QString names[] = {QStringLiteral("osKey"), QStringLiteral("osUser"), QStringLiteral("osPass"),
                             QStringLiteral("subsourceKey")};
    bool whole = true;
    for (int i = 0; i < 4; ++i) {
        auto reading = SecureStorage::instance().read(kPrefix + names[i]);
        const SecureStorage::Result result = co_await reading;
        if (!self)
            co_return;
        if (result.status == SecureStorage::Status::notFound) {
            fields[i]->reset();
            continue;
        }
        if (!result.ok()) {
            whole = false;
            break;
        }
        *fields[i] = result.value;
    }
    _loaded = true;
    _readWhole = whole;
    Q_EMIT changed();
}

QCoro::Task<void> SubtitleAccounts::save(std::optional<QString> key, QString pass, QString user, QString subsource)
{
    osKey = key ? std::optional<QString>(key->trimmed()) : std::nullopt;
    // The password is kept exactly as typed: blanks may belong to it.
    osPass = pass;
    osUser = user.trimmed();
    subsourceKey = subsource.trimmed();
    const bool mayRemove = _readWhole;
    auto a = store(QStringLiteral("osKey"), osKey, mayRemove);
    auto b = store(QStringLiteral("osUser"), osUser, mayRemove);
    auto c = store(QStringLiteral("osPass"), osPass, mayRemove);
    auto d = store(QStringLiteral("subsourceKey"), subsourceKey, mayRemove);
    co_await a;
    co_await b;
    co_await c;
    co_await d;
    _loaded = true;
    Q_EMIT changed();
}

} // namespace zelvo
