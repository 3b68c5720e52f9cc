/*
 * Derives an account's identity from its login. accountFor takes the server, user and password out
 * of an Xtream profile or an M3U link, or falls back to the link itself, and sends them through
 * _pbkdf2, which answers from a cache, joins a running derivation or starts one on a pool thread.
 * ratingScopeOf goes a shorter way: one SHA-256 over host and user. The cache, the running futures
 * and the counter have no lock, so the coroutines must start and resume on one thread.
 */
#include "core/pbkdf2.h"
#include "core/playlistlinks.h"
#include "data/userstore/syncservice.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QUrl>
#include <QtConcurrent>

namespace zelvo {

namespace {

int &derivationsRun()
{
    static int count = 0;
    return count;
}

QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// -1 equals no real port, so under another scheme hostKey keeps whatever port the address names.
int defaultPortOf(const QString &scheme)
{
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    return -1;
}

} // namespace

// With http, port 80 or no port gives the bare host, while port 8080 gives the host followed by
// ":8080"; path and query never count.
QString SyncService::hostKey(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return address.toLower();
    const QString host = url.host().toLower();
    const int port = url.port();
    if (port < 0 || port == defaultPortOf(url.scheme().toLower()))
        return host;
    return host + QLatin1Char(':') + QString::number(port);
}

bool SyncService::hasAccount(const Profile &profile)
{
    if (profile.kind() == ProfileKind::xtream)
        return true;
    return xtreamLoginOfM3uLink(profile.url()).has_value() || m3uLinkHasSecret(profile.url());
}

// A link that carries an Xtream login takes the same road as an Xtream profile, so both forms of
// one login get one code. User names are trimmed, passwords are not.
QCoro::Task<std::optional<QString>> SyncService::accountFor(Profile profile)
{
    if (profile.kind() == ProfileKind::xtream) {
        QString code = co_await _account(profile.base(), profile.username().trimmed(), profile.password());
        co_return code;
    }
    if (const std::optional<XtreamLogin> login = xtreamLoginOfM3uLink(profile.url())) {
        QString code = co_await _account(login->base, login->username.trimmed(), login->password);
        co_return code;
    }
    if (!hasAccount(profile))
        co_return std::nullopt;
    // The canonical link stands in for the password, so spellings that canonicalise alike share a
    // code.
    const QString link = canonicalM3uLink(profile.url());
    QString code = co_await _pbkdf2(link, saltPrefix() + QStringLiteral("|m3u|") + hostKey(link));
    co_return code;
}

QCoro::Task<QString> SyncService::_account(QString base, QString user, QString password)
{
    QString code = co_await _pbkdf2(std::move(password),
                                    saltPrefix() + QLatin1Char('|') + hostKey(base) + QLatin1Char('|') + user);
    co_return code;
}

QCoro::Task<QString> SyncService::_pbkdf2(QString password, QString salt)
{
    // Hashed before password and salt are moved away below; the cache is keyed by this digest, not
    // by the plain password.
    const QString key = sha256Hex(salt + QLatin1Char('|') + password);
    const auto hit = _cache().constFind(key);
    if (hit != _cache().constEnd())
        co_return *hit;
    // Sync and ratings both ask as an account opens: the second waits for
    // the derivation the first started instead of running its own beside it.
    static QHash<QString, QFuture<QString>> running;
    // A key that is not running yields a default future, which is invalid. Nothing suspends
    // between this lookup and the insert, so a second caller cannot slip in and start another run.
    QFuture<QString> derived = running.value(key);
    if (!derived.isValid()) {
        ++derivationsRun();
        derived = QtConcurrent::run(&pbkdf2Hex, std::move(password), std::move(salt), kRounds);
        running.insert(key, derived);
    }
    const QString code = co_await derived;
    // Each waiter comes through here; the later ones repeat the same remove and insert without
    // effect.
    running.remove(key);
    _cache().insert(key, code);
    co_return code;
}

QHash<QString, QString> &SyncService::_cache()
{
    static QHash<QString, QString> cache;
    return cache;
}

int SyncService::derivationCount()
{
    return derivationsRun();
}

// Changing any part of these strings changes the scope of existing ratings.
QString ratingScopeOf(const Profile &profile)
{
    QString named;
    if (profile.kind() == ProfileKind::m3u) {
        if (const std::optional<XtreamLogin> login = xtreamLoginOfM3uLink(profile.url()))
            named = SyncService::hostKey(login->base) + QLatin1Char('|') + login->username.trimmed();
        else
            named = SyncService::hostKey(profile.playlistUrl()) + QStringLiteral("|m3u");
    } else {
        named = SyncService::hostKey(profile.base()) + QLatin1Char('|') + profile.username().trimmed();
    }
    return sha256Hex(named);
}

} // namespace zelvo
