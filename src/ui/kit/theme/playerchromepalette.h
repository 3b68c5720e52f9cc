#pragma once

#include "ui/kit/theme/apppalette.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zelvo {

class AppPaletteContext;

// The colours of everything drawn over a playing video, derived from the
// palette's scrim and on-scrim roles: an opacity set here replaces the
// colour's own.
struct ChromeColours {
    explicit ChromeColours(const AppPalette &palette) : scrim(palette.scrim), onScrim(palette.onScrim) {}
    ChromeColours(QColor scrimColour, QColor onScrimColour) : scrim(scrimColour), onScrim(onScrimColour) {}

    static QColor withAlpha(QColor colour, double alpha)
    {
        colour.setAlphaF(float(alpha));
        return colour;
    }
    QColor scrimStrong() const { return withAlpha(scrim, 0.88); }
    QColor scrimSoft() const { return withAlpha(scrim, 0.5); }
    QColor videoBg() const { return withAlpha(scrim, 1.0); }
    QColor onScrimMuted() const { return withAlpha(onScrim, 0.82); }
    QColor onScrimTrack() const { return withAlpha(onScrim, 0.32); }

    QColor scrim;
    QColor onScrim;
};

// `PlayerChromePalette.<colour>` in QML, following the application palette
// as it changes.
class PlayerChromePalette : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
    Q_PROPERTY(QColor onScrim READ onScrim NOTIFY changed)
    Q_PROPERTY(QColor scrimStrong READ scrimStrong NOTIFY changed)
    Q_PROPERTY(QColor scrimSoft READ scrimSoft NOTIFY changed)
    Q_PROPERTY(QColor videoBg READ videoBg NOTIFY changed)
    Q_PROPERTY(QColor onScrimMuted READ onScrimMuted NOTIFY changed)
    Q_PROPERTY(QColor onScrimTrack READ onScrimTrack NOTIFY changed)
    // The text shadow over video: the scrim colour, blur 4, no offset.
    Q_PROPERTY(QColor shadowColor READ scrim NOTIFY changed)
    Q_PROPERTY(int shadowBlur READ shadowBlur CONSTANT)
    // The error card's icon colour, the same in every palette.
    Q_PROPERTY(QColor errorIcon READ errorIcon CONSTANT)
public:
    static PlayerChromePalette *create(QQmlEngine *engine, QJSEngine *);

    QColor scrim() const { return colours().scrim; }
    QColor onScrim() const { return colours().onScrim; }
    QColor scrimStrong() const { return colours().scrimStrong(); }
    QColor scrimSoft() const { return colours().scrimSoft(); }
    QColor videoBg() const { return colours().videoBg(); }
    QColor onScrimMuted() const { return colours().onScrimMuted(); }
    QColor onScrimTrack() const { return colours().onScrimTrack(); }
    int shadowBlur() const { return 4; }
    QColor errorIcon() const { return QColor(248, 113, 113); }

Q_SIGNALS:
    void changed();

private:
    explicit PlayerChromePalette(AppPaletteContext *palette);
    ChromeColours colours() const;

    QPointer<AppPaletteContext> _palette;
};

} // namespace zelvo
