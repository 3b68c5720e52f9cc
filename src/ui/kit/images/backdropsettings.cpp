/*
 * Mirrors the stored backdrop into fields that QML reads. The constructor and both store signals
 * lead to _refresh(), which reads everything again, compares it with the fields and notifies only
 * for what differs. The static helpers use no fields and hand plain numbers on to BackdropLayout.
 */
#include "ui/kit/images/backdropsettings.h"

#include "ui/kit/images/backdropimagefile.h"
#include "ui/kit/images/backdroplayout.h"
#include "ui/kit/settingssource.h"
#include "core/apppaths.h"
#include "data/settings/settingsstore.h"

#include <algorithm>

namespace zelvo {

BackdropSettings::BackdropSettings(QObject *parent)
    : BackdropSettings(appSettingsStore(), parent)
{
}

// _hasSettings is fixed here because the QPointer turns null once the store is destroyed; the two
// together tell a store that went away from one never given.
BackdropSettings::BackdropSettings(SettingsStore *settings, QObject *parent)
    : QObject(parent)
    , _settings(settings)
    , _hasSettings(settings != nullptr)
{
    if (settings) {
        // Every write notifies changed(); the kind also has its own notice.
        connect(settings, &SettingsStore::changed, this, &BackdropSettings::_refresh);
        // One write may so run _refresh() twice; a second run that finds equal values emits
        // nothing.
        connect(settings, &SettingsStore::backdropChanged, this, &BackdropSettings::_refresh);
    }
    _refresh();
}

void BackdropSettings::_refresh()
{
    // A settings store that went away leaves the last backdrop standing.
    if (_hasSettings && !_settings)
        return;
    const QString kind = _settings ? backdropName(_settings->backdrop()) : QStringLiteral("plain");
    // Looked up whatever the kind is, so a path can be set while the kind is not "image". The disk
    // is only checked here, when the store notifies.
    const QString file = backdropImageFile(_settings, AppPaths::supportDir()).value_or(QString());
    const BackdropFrame frame = _settings ? _settings->backdropFrame() : BackdropFrame();
    const double dim = frame.dim.value_or(-1);

    // Compared before the fields are overwritten; all four are then set before the one signal, so
    // a handler never reads a half-moved frame.
    const bool frameMoved = frame.x != _x || frame.y != _y || frame.zoom != _zoom || dim != _dim;
    _x = frame.x;
    _y = frame.y;
    _zoom = frame.zoom;
    _dim = dim;
    if (file != _imageFile) {
        _imageFile = file;
        Q_EMIT imageFileChanged();
    }
    if (frameMoved)
        Q_EMIT frameChanged();
    // The kind is announced last, so a view that switches on it already finds the new file and
    // frame.
    if (kind != _kind) {
        _kind = kind;
        Q_EMIT kindChanged();
    }
}

QUrl BackdropSettings::fileUrl(const QString &path)
{
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QUrl BackdropSettings::textureSource(bool dark, const QColor &background, double windowWidth,
                                     double windowHeight)
{
    // The asset path begins with ":/", so the prefix makes it a "qrc:/" URL.
    return QUrl(QStringLiteral("qrc")
                + BackdropLayout::textureAsset(dark, background, QSizeF(windowWidth, windowHeight)));
}

int BackdropSettings::textureDecodeWidth(double windowWidth, double pixelRatio)
{
    return BackdropLayout::textureDecodeWidth(windowWidth, pixelRatio);
}

int BackdropSettings::pictureDecodeWidth(double windowWidth, double windowHeight,
                                         double pixelRatio, double zoom)
{
    return BackdropLayout::pictureDecodeWidth(std::max(windowWidth, windowHeight), pixelRatio,
                                              zoom);
}

double BackdropSettings::dimOpacity(double dim, bool dark)
{
    // NaN fails the comparison as well and becomes automatic; 0 counts as chosen and is raised to
    // 0.2 by the layout.
    return BackdropLayout::dimOpacity(dim >= 0 ? std::optional<double>(dim) : std::nullopt, dark);
}

QRectF BackdropSettings::pictureRect(double areaWidth, double areaHeight, double pictureWidth,
                                     double pictureHeight, double x, double y, double zoom)
{
    return BackdropLayout::pictureRect(QSizeF(areaWidth, areaHeight),
                                       QSizeF(pictureWidth, pictureHeight), x, y, zoom);
}

} // namespace zelvo
