#pragma once

// Shared pieces of the recorder tests: a saved-server store with fixed
// servers and passwords, and a fresh recorder over the test's support folder.
#include "data/servers/mediasourcestore.h"
#include "features/mediasources/mediasourceservice.h"
#include "tv/recorder/tvrecorder.h"

#include <QDir>
#include <QFile>

namespace zelvo::test {

class FixedServerStore : public MediaSourceStore {
public:
    FixedServerStore(QList<MediaConnection> servers, QHash<QString, QString> passwords)
        : _fixed(std::move(servers))
        , _passwords(std::move(passwords))
    {
    }
    QCoro::Task<void> load() override
    {
        _adopt(_fixed);
        co_return;
    }
    // A server moved (restarted on another port).
    void replace(QList<MediaConnection> servers)
    {
        _fixed = servers;
        _adopt(std::move(servers));
    }
    QCoro::Task<std::optional<QString>> password(const MediaConnection &connection) override
    {
        const QString id = connection.id;
        co_return _passwords.contains(id) ? std::optional<QString>(_passwords.value(id)) : std::nullopt;
    }

private:
    QList<MediaConnection> _fixed;
    QHash<QString, QString> _passwords;
};

// Installs the servers and a fresh recorder; both go with the object.
class RecorderScope {
public:
    explicit RecorderScope(QList<MediaConnection> servers = {}, QHash<QString, QString> passwords = {})
    {
        MediaSourceService::setInstanceForTest(std::make_unique<MediaSourceService>(
            std::make_unique<FixedServerStore>(std::move(servers), std::move(passwords))));
        TvRecorder::resetInstanceForTest();
    }
    ~RecorderScope()
    {
        TvRecorder::resetInstanceForTest();
        MediaSourceService::setInstanceForTest(nullptr);
    }
    TvRecorder &recorder() { return TvRecorder::instance(); }
    FixedServerStore &servers() { return static_cast<FixedServerStore &>(MediaSourceService::instance().store()); }
};

inline MediaConnection server(const QString &id, MediaSourceType type, const QString &host, int port,
                              const QString &user = {})
{
    MediaConnection c;
    c.id = id;
    c.name = id;
    c.type = type;
    c.host = host;
    c.port = port;
    if (!user.isEmpty())
        c.username = user;
    c.secretRef = user.isEmpty() ? QString() : MediaSourceStore::secretKey(id);
    return c;
}

inline bool putFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace zelvo::test
