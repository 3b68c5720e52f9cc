/*
 * Derives system bar colours and icon tones from a palette, and the allowed screen orientations
 * from the size of the main window. The variant overload and the artwork style both go through the
 * palette overload, so a change there reaches all of them.
 */
#include "ui/kit/theme/themesystemui.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>

namespace zelvo {

SystemUiOverlayStyle systemOverlayFor(const AppPalette &palette)
{
    const bool dark = palette.isDark();
    SystemUiOverlayStyle style;
    style.navigationBar = palette.bg;
    style.navigationBarDivider = palette.bg;
    // Icons take the opposite tone of the background, so that they stay readable on it.
    style.navigationBarIcons = dark ? SystemUiOverlayStyle::Tone::light : SystemUiOverlayStyle::Tone::dark;
    style.statusBar = Qt::transparent;
    style.statusBarBrightness = palette.brightness;
    style.statusBarIcons = style.navigationBarIcons;
    return style;
}

SystemUiOverlayStyle systemOverlayFor(AppThemeVariant variant)
{
    return systemOverlayFor(AppPalette::forVariant(variant));
}

SystemUiOverlayStyle artworkOverlayFor(const AppPalette &palette)
{
    SystemUiOverlayStyle style = systemOverlayFor(palette);
    // Only the two status bar fields are overridden; the navigation bar keeps following the
    // palette.
    style.statusBarBrightness = AppPalette::Brightness::dark;
    style.statusBarIcons = SystemUiOverlayStyle::Tone::light;
    return style;
}

QCoro::Task<> restoreAppSystemUi()
{
    // The co_return is what makes this body a coroutine and so produces the task to return.
    co_return;
}

QList<Qt::ScreenOrientation> appOrientationsFor(const QWindow *mainWindow)
{
    // QWindow sizes are already logical: physical pixels over the ratio.
    if (mainWindow && std::min(mainWindow->width(), mainWindow->height()) >= 600)
        return {Qt::PortraitOrientation, Qt::LandscapeOrientation, Qt::InvertedPortraitOrientation,
                Qt::InvertedLandscapeOrientation};
    return {Qt::LandscapeOrientation, Qt::InvertedLandscapeOrientation};
}

QList<Qt::ScreenOrientation> kAppOrientations()
{
    // The main window is the first top-level window the application opened.
    const QWindowList windows = QGuiApplication::topLevelWindows();
    // Windows with a transient parent, such as dialogs, are passed over, and so are hidden ones.
    const auto main = std::find_if(windows.cbegin(), windows.cend(),
                                   [](const QWindow *w) { return w->isVisible() && !w->transientParent(); });
    return appOrientationsFor(main == windows.cend() ? nullptr : *main);
}

} // namespace zelvo
