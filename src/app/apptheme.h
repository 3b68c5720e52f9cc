#pragma once

#include "data/settings/appearance.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class SettingsStore;

// The theme of the desktop root view: the colour variant and backdrop flag
// from the settings (black without backdrop when there is no settings
// store), built in compact form. Changes of either setting reach the view
// through themeChanged().
//
// The palette is the small set the root frame itself paints; the desktop
// shell's full theme replaces buildTheme's colours with its own.
class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString variant READ variantName NOTIFY themeChanged)
    Q_PROPERTY(bool compact READ compact CONSTANT)
    Q_PROPERTY(bool backdrop READ backdrop NOTIFY themeChanged)
    Q_PROPERTY(bool hasSettings READ hasSettings CONSTANT)
    Q_PROPERTY(int changeAnimationMs READ changeAnimationMs CONSTANT)
    Q_PROPERTY(QColor background READ background NOTIFY themeChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY themeChanged)
    Q_PROPERTY(QColor text READ text NOTIFY themeChanged)
    Q_PROPERTY(QColor textMuted READ textMuted NOTIFY themeChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY themeChanged)
    Q_PROPERTY(QColor error READ error NOTIFY themeChanged)
public:
    struct Palette {
        QColor background, surface, text, textMuted, accent, error;
    };

    // Reads the stand-in start-up's settings store when given none.
    explicit AppTheme(QObject *parent = nullptr);
    AppTheme(SettingsStore *settings, QObject *parent);

    static Palette buildTheme(AppThemeVariant variant, bool compact, bool backdrop);

    AppThemeVariant variantValue() const { return _variant; }
    QString variantName() const { return themeVariantName(_variant); }
    bool compact() const { return true; }
    bool backdrop() const { return _backdrop; }
    bool hasSettings() const { return _hasSettings; }
    int changeAnimationMs() const { return 200; }
    QColor background() const { return _palette.background; }
    QColor surface() const { return _palette.surface; }
    QColor text() const { return _palette.text; }
    QColor textMuted() const { return _palette.textMuted; }
    QColor accent() const { return _palette.accent; }
    QColor error() const { return _palette.error; }

Q_SIGNALS:
    void themeChanged();

private:
    void _follow(SettingsStore *settings);
    void _rebuild();

    QPointer<SettingsStore> _settings;
    bool _hasSettings = false;
    AppThemeVariant _variant = AppThemeVariant::black;
    bool _backdrop = false;
    Palette _palette;
};

} // namespace zelvo
