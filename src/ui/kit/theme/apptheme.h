#pragma once

#include "ui/kit/theme/theme.h"
#include "data/settings/appearance.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace zelvo {

class AppPaletteContext;
class SettingsStore;

// The theme as views and the control style read it: the variant and
// backdrop flag from the settings (black without backdrop when there is
// no settings store), the theme's sizes, and the colours that depend on
// more than one palette role (the backdrop rule, disabled tones, tooltips).
// Colours follow the palette on screen, so they blend with it while the
// variant changes. The root view hands `variant` to AppPalette.
class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString variant READ variantName NOTIFY themeChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY themeChanged)
    Q_PROPERTY(bool backdrop READ backdrop NOTIFY themeChanged)
    Q_PROPERTY(bool hasSettings READ hasSettings CONSTANT)
    Q_PROPERTY(int changeAnimationMs READ changeAnimationMs CONSTANT)
    // The frame's own colours.
    Q_PROPERTY(QColor background READ background NOTIFY coloursChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY coloursChanged)
    Q_PROPERTY(QColor text READ text NOTIFY coloursChanged)
    Q_PROPERTY(QColor textMuted READ textMuted NOTIFY coloursChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY coloursChanged)
    Q_PROPERTY(QColor error READ error NOTIFY coloursChanged)
    // Page, bar and rail backgrounds under the backdrop rule.
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY coloursChanged)
    Q_PROPERTY(QColor appBarBackground READ appBarBackground NOTIFY coloursChanged)
    Q_PROPERTY(QColor railBackground READ railBackground NOTIFY coloursChanged)
    Q_PROPERTY(QColor bottomBarBackground READ bottomBarBackground NOTIFY coloursChanged)
    Q_PROPERTY(QColor disabledText READ disabledText NOTIFY coloursChanged)
    Q_PROPERTY(QColor disabledFill READ disabledFill NOTIFY coloursChanged)
    Q_PROPERTY(QColor tooltipBackground READ tooltipBackground NOTIFY coloursChanged)
    Q_PROPERTY(QColor tooltipText READ tooltipText NOTIFY coloursChanged)
    // Sizes.
    Q_PROPERTY(int buttonHeight READ buttonHeight NOTIFY themeChanged)
    Q_PROPERTY(int controlRadius READ controlRadius CONSTANT)
    Q_PROPERTY(int dialogRadius READ dialogRadius CONSTANT)
    Q_PROPERTY(int chipRadius READ chipRadius CONSTANT)
    Q_PROPERTY(int tooltipRadius READ tooltipRadius CONSTANT)
    Q_PROPERTY(int focusWidth READ focusWidth CONSTANT)
    Q_PROPERTY(int fieldPaddingH READ fieldPaddingH CONSTANT)
    Q_PROPERTY(int fieldPaddingV READ fieldPaddingV CONSTANT)
    Q_PROPERTY(int scrollBarThickness READ scrollBarThickness CONSTANT)
    Q_PROPERTY(int appBarTitleSize READ appBarTitleSize CONSTANT)
    Q_PROPERTY(int dialogTitleSize READ dialogTitleSize CONSTANT)
    Q_PROPERTY(int dialogBodySize READ dialogBodySize CONSTANT)
    Q_PROPERTY(int navLabelSize READ navLabelSize CONSTANT)
    Q_PROPERTY(int navIconSize READ navIconSize CONSTANT)
    Q_PROPERTY(int chipIconSize READ chipIconSize CONSTANT)
    Q_PROPERTY(int tooltipTextSize READ tooltipTextSize CONSTANT)
    Q_PROPERTY(qreal indicatorSide READ indicatorSide CONSTANT)
    Q_PROPERTY(qreal scrollThumbOpacity READ scrollThumbOpacity CONSTANT)
public:
    // The frame colours of a variant, as the root view paints them.
    struct Palette {
        QColor background, surface, text, textMuted, accent, error;
    };

    // Colours follow `shown` when given, else the built theme's palette.
    AppTheme(SettingsStore *settings, QObject *parent, AppPaletteContext *shown = nullptr);
    // One per engine, following that engine's AppPalette and the start-up's
    // settings store. (Not default-constructible, so the engine uses this.)
    static AppTheme *create(QQmlEngine *qml, QJSEngine *js);

    static Palette buildTheme(AppThemeVariant variant, bool compact, bool backdrop);

    // The built theme of the current triple (same object for the same one).
    const Theme &theme() const { return *_theme; }
    AppThemeVariant variantValue() const { return _theme->variant(); }
    QString variantName() const { return themeVariantName(variantValue()); }
    bool compact() const { return _compact; }
    void setCompact(bool compact);
    bool backdrop() const { return _backdrop; }
    bool hasSettings() const { return _hasSettings; }
    int changeAnimationMs() const { return 200; }

    QColor background() const { return _shown().canvas(); }
    QColor surface() const { return _shown().palette().surface; }
    QColor text() const { return _shown().palette().text; }
    QColor textMuted() const { return _shown().palette().textMuted; }
    QColor accent() const { return _shown().palette().accent; }
    QColor error() const { return _shown().palette().danger; }
    QColor pageBackground() const { return _shown().scaffoldBackground(); }
    QColor appBarBackground() const { return _shown().appBarBackground(); }
    QColor railBackground() const { return _shown().railBackground(); }
    QColor bottomBarBackground() const { return _shown().bottomBarBackground(); }
    QColor disabledText() const { return _shown().disabledText(); }
    QColor disabledFill() const { return _shown().disabledFill(); }
    QColor tooltipBackground() const { return _shown().tooltipBackground(); }
    QColor tooltipText() const { return _shown().tooltipText(); }

    int buttonHeight() const { return _theme->buttonHeight(); }
    int controlRadius() const { return Theme::kControlRadius; }
    int dialogRadius() const { return Theme::kDialogRadius; }
    int chipRadius() const { return Theme::kChipRadius; }
    int tooltipRadius() const { return Theme::kTooltipRadius; }
    int focusWidth() const { return Theme::kFocusWidth; }
    int fieldPaddingH() const { return Theme::kFieldPaddingH; }
    int fieldPaddingV() const { return Theme::kFieldPaddingV; }
    int scrollBarThickness() const { return Theme::kScrollBarThickness; }
    int appBarTitleSize() const { return Theme::kAppBarTitleSize; }
    int dialogTitleSize() const { return Theme::kDialogTitleSize; }
    int dialogBodySize() const { return Theme::kDialogBodySize; }
    int navLabelSize() const { return Theme::kNavLabelSize; }
    int navIconSize() const { return Theme::kNavIconSize; }
    int chipIconSize() const { return Theme::kChipIconSize; }
    int tooltipTextSize() const { return Theme::kTooltipTextSize; }
    qreal indicatorSide() const { return Theme::kIndicatorSide; }
    qreal scrollThumbOpacity() const { return Theme::kScrollThumbOpacity; }

    // The banner colour of a tone by name ("warn" or "bad").
    Q_INVOKABLE QColor bannerTone(const QString &tone) const;

Q_SIGNALS:
    void themeChanged();
    void coloursChanged();

private:
    void _follow(SettingsStore *settings);
    void _rebuild();
    void _showPalette();
    const Theme &_shown() const { return _blend ? *_blend : *_theme; }

    QPointer<SettingsStore> _settings;
    QPointer<AppPaletteContext> _palette;
    bool _hasSettings = false;
    bool _compact = true;
    bool _backdrop = false;
    const Theme *_theme = nullptr;
    // The theme's rules over the palette on screen, while it differs.
    std::optional<Theme> _blend;
};

} // namespace zelvo
