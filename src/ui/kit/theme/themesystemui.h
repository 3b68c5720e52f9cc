#pragma once

#include "ui/kit/theme/apppalette.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QtGlobal>

class QWindow;

namespace zelvo {

// How the system bars around the pages are drawn. The desktop has none:
// this is the data a phone or television build hands to its system UI.
struct SystemUiOverlayStyle {
    enum class Tone { light, dark };

    QColor navigationBar;
    QColor navigationBarDivider;
    Tone navigationBarIcons = Tone::light;
    QColor statusBar = Qt::transparent;
    // The brightness of what lies under the status bar.
    AppPalette::Brightness statusBarBrightness = AppPalette::Brightness::dark;
    Tone statusBarIcons = Tone::light;

    bool operator==(const SystemUiOverlayStyle &other) const = default;
};

// The bars of the variant's palette.
SystemUiOverlayStyle systemOverlayFor(AppThemeVariant variant);
SystemUiOverlayStyle systemOverlayFor(const AppPalette &palette);
// For a page whose artwork lies under the status bar: light icons always.
SystemUiOverlayStyle artworkOverlayFor(const AppPalette &palette);

// Shows the status and navigation bars again after a full-screen player.
// Nothing to restore on the desktop.
QCoro::Task<> restoreAppSystemUi();

// The screen orientations the application allows: all four once the main
// window's shortest side is 600 logical pixels or more, otherwise (and
// without a main window) the two landscape ones.
QList<Qt::ScreenOrientation> kAppOrientations();
QList<Qt::ScreenOrientation> appOrientationsFor(const QWindow *mainWindow);

} // namespace zelvo
