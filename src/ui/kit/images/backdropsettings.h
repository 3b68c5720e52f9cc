#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class SettingsStore;

// The page backdrop as views follow it: `Backdrop` in QML. The kind, the
// user's picture and its framing come from the settings and notify when
// they change; the helpers give the views the texture, decode widths,
// picture geometry and dimming of the backdrop arithmetic. Without a
// settings store the kind is "plain" and there is no picture.
class BackdropSettings : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Backdrop)
    QML_SINGLETON
    Q_PROPERTY(bool hasSettings READ hasSettings CONSTANT)
    // "plain", "grain", "glow" or "image".
    Q_PROPERTY(QString kind READ kind NOTIFY kindChanged)
    // The picture found for the "image" kind; empty when there is none.
    Q_PROPERTY(QString imageFile READ imageFile NOTIFY imageFileChanged)
    Q_PROPERTY(QUrl imageUrl READ imageUrl NOTIFY imageFileChanged)
    Q_PROPERTY(double frameX READ frameX NOTIFY frameChanged)
    Q_PROPERTY(double frameY READ frameY NOTIFY frameChanged)
    Q_PROPERTY(double frameZoom READ frameZoom NOTIFY frameChanged)
    // -1 when the dim is automatic.
    Q_PROPERTY(double frameDim READ frameDim NOTIFY frameChanged)
public:
    explicit BackdropSettings(QObject *parent = nullptr); // the application's settings
    BackdropSettings(SettingsStore *settings, QObject *parent);

    bool hasSettings() const { return _hasSettings; }
    QString kind() const { return _kind; }
    QString imageFile() const { return _imageFile; }
    QUrl imageUrl() const { return fileUrl(_imageFile); }
    double frameX() const { return _x; }
    double frameY() const { return _y; }
    double frameZoom() const { return _zoom; }
    double frameDim() const { return _dim; }

    // A picture path as an image source: always a local file, so a path
    // that reads like a web address never leaves the machine.
    Q_INVOKABLE static QUrl fileUrl(const QString &path);
    Q_INVOKABLE static QUrl textureSource(bool dark, const QColor &background, double windowWidth,
                                          double windowHeight);
    Q_INVOKABLE static int textureDecodeWidth(double windowWidth, double pixelRatio);
    Q_INVOKABLE static int pictureDecodeWidth(double windowWidth, double windowHeight,
                                              double pixelRatio, double zoom);
    // dim: a value below 0 (or NaN) stands for automatic.
    Q_INVOKABLE static double dimOpacity(double dim, bool dark);
    Q_INVOKABLE static QRectF pictureRect(double areaWidth, double areaHeight,
                                          double pictureWidth, double pictureHeight, double x,
                                          double y, double zoom);

Q_SIGNALS:
    void kindChanged();
    void imageFileChanged();
    void frameChanged();

private:
    void _refresh();

    QPointer<SettingsStore> _settings;
    bool _hasSettings = false;
    QString _kind = QStringLiteral("plain");
    QString _imageFile;
    double _x = 0;
    double _y = 0;
    double _zoom = 1;
    double _dim = -1;
};

} // namespace zelvo
