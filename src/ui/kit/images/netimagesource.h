#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The address rules of network images as QML reads them (`NetImages`):
// which URL a picture view fetches, and the sized poster rendition.
class NetImageSource : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(NetImages)
    QML_SINGLETON
public:
    explicit NetImageSource(QObject *parent = nullptr) : QObject(parent) {}

    // The sized rendition of a poster address; others come back unchanged.
    Q_INVOKABLE QString sizedImageUrl(const QString &url, bool large) const;
    // The URL to load, or an empty one (no request) when the address is
    // absent or not http(s).
    Q_INVOKABLE QString sourceFor(const QString &url, bool large) const;
};

} // namespace zelvo
