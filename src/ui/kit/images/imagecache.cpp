/*
 * Hands a QML engine a new network manager at each request, fully set up with its cache and
 * timeout before it is returned.
 */
#include "ui/kit/images/imagecache.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QQmlEngine>
#include <QStandardPaths>

namespace zelvo {

QString ImageCache::directory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

void ImageCache::install(QQmlEngine &engine)
{
    // Engines do not own their factory; this one outlives them all.
    static ImageCache factory;
    engine.setNetworkAccessManagerFactory(&factory);
}

QNetworkAccessManager *ImageCache::create(QObject *parent)
{
    auto *manager = new QNetworkAccessManager(parent);
    // The manager owns the cache and the given parent owns the manager, so neither is deleted
    // here.
    auto *cache = new QNetworkDiskCache(manager);
    cache->setCacheDirectory(directory());
    cache->setMaximumCacheSize(kMaxBytes);
    manager->setCache(cache);
    manager->setTransferTimeout(kTransferTimeoutMs);
    return manager;
}

} // namespace zelvo
