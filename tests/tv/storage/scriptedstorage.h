#pragma once

#include "state/nativechannel.h"
#include "tv/storage/tvstorage.h"

#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>

namespace zelvo::test {

// "zelvoiptv/storage" answered by the test: `volumes` is the next "volumes"
// answer; `answers` give other methods theirs; a method in `failing` throws.
struct StorageScript {
    QVariantList volumes;
    QVariantMap answers;
    QStringList failing;
    QStringList calls;
};

class ScriptedStorageChannel : public NativeChannel {
public:
    explicit ScriptedStorageChannel(std::shared_ptr<StorageScript> script)
        : _script(std::move(script))
    {
    }
    QCoro::Task<QVariant> invoke(QString method, QVariant) override
    {
        _script->calls.append(method);
        if (_script->failing.contains(method))
            throw std::runtime_error("channel error");
        if (method == u"volumes")
            co_return _script->volumes;
        co_return _script->answers.value(method);
    }

private:
    std::shared_ptr<StorageScript> _script;
};

// Installs a scripted channel and a fresh registry; undone when it goes.
class ScriptedStorage {
public:
    ScriptedStorage()
        : script(std::make_shared<StorageScript>())
    {
        TvStorage::resetInstanceForTest();
        NativeChannel::install(QString::fromLatin1(TvStorage::kChannel),
                               std::make_unique<ScriptedStorageChannel>(script));
    }
    ~ScriptedStorage()
    {
        TvStorage::resetInstanceForTest();
        NativeChannel::install(QString::fromLatin1(TvStorage::kChannel), nullptr);
    }
    TvStorage &storage() { return TvStorage::instance(); }

    std::shared_ptr<StorageScript> script;
};

// One "volumes" map as a platform reports a mounted disk.
inline QVariantMap volumeEntry(const QString &uuid, const QString &dir, const QString &state = QStringLiteral("mounted"),
                               const QString &label = QStringLiteral("STICK"), const QString &fs = QStringLiteral("vfat"))
{
    return {{QStringLiteral("uuid"), uuid},   {QStringLiteral("dir"), dir},         {QStringLiteral("state"), state},
            {QStringLiteral("label"), label}, {QStringLiteral("fs"), fs},           {QStringLiteral("removable"), true},
            {QStringLiteral("primary"), false}, {QStringLiteral("root"), dir + QStringLiteral("/..")},
            {QStringLiteral("total"), qint64(8000000000)}};
}

} // namespace zelvo::test
