#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QString>

class QQmlEngine;

namespace zelvo {

// The network managers of the QML engines, each with a disk cache in one
// shared folder under the application's cache location, so that a picture
// fetched once is answered from disk afterwards (as far as its HTTP caching
// headers allow), in this run and the next. The engine asks for managers
// from its image loader threads too, so create() keeps no mutable state.
class ImageCache : public QQmlNetworkAccessManagerFactory {
public:
    static constexpr qint64 kMaxBytes = 200LL * 1024 * 1024;
    // A stalled server must not hold one of the few connections per host
    // for ever: the picture fails and its placeholder stays.
    static constexpr int kTransferTimeoutMs = 30000;

    // The folder every engine's cache shares.
    static QString directory();
    // Makes the engine fetch through cached managers; call before it loads
    // anything.
    static void install(QQmlEngine &engine);

    QNetworkAccessManager *create(QObject *parent) override;

private:
    ImageCache() = default;
};

} // namespace zelvo
