/*
 * Backs the subtitle style controls by deriving each displayed value from the stored style and
 * writing each edit straight back. An edit copies the current style with one field replaced and
 * goes through _update, which stores it and emits changed so that bindings read everything again.
 * Changes made elsewhere arrive through the store's own signal. Without a settings store the
 * getters describe a default SubtitleStyle and edits have nowhere to go.
 */
#include "ui/player/sheets/subtitlestylemodel.h"

#include "data/settings/settingsstore.h"
#include "player/subtitles/subtitlecue.h"
#include "ui/kit/l10n.h"
#include "ui/kit/settingssource.h"

#include <cmath>

namespace zelvo {

namespace {

QColor colorOf(quint32 argb) { return QColor::fromRgba(argb); }

} // namespace

SubtitleStyleModel::SubtitleStyleModel(QObject *parent) : QObject(parent)
{
    if (SettingsStore *settings = appSettingsStore())
        connect(settings, &SettingsStore::changed, this, &SubtitleStyleModel::changed);
}

const QList<quint32> &SubtitleStyleModel::textColors()
{
    // Entries are ARGB with alpha in the top byte, so 0xFFF2C037 is opaque with colour F2C037.
    static const QList<quint32> colors = {0xFFFFFFFF, 0xFFF2C037, 0xFF00E5FF, 0xFF69F0AE,
                                          0xFFFF6E6E, 0xFFFFB3D9, 0xFF000000};
    return colors;
}

const QList<quint32> &SubtitleStyleModel::backgroundColors()
{
    static const QList<quint32> colors = {0x00000000, 0xAA000000, 0xAA3A3A3A, 0xAA1A237E, 0xAA4A148C};
    return colors;
}

QString SubtitleStyleModel::hex(quint32 argb)
{
    // The mask drops alpha and the zero padding keeps six digits: 0xFF00E5FF gives "00E5FF", not
    // "E5FF".
    return QStringLiteral("%1").arg(argb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

double SubtitleStyleModel::steppedScale(double scale, int direction)
{
    // Rounding to tenths stops binary error from building up: 0.7 + 0.1 yields 0.7999999999999999,
    // which becomes 8 / 10 = 0.8.
    return std::round((scale + 0.1 * direction) * 10.0) / 10.0;
}

SubtitleStyle SubtitleStyleModel::style() const
{
    SettingsStore *settings = appSettingsStore();
    return settings ? settings->subtitleStyle() : SubtitleStyle();
}

QVariantList SubtitleStyleModel::_swatches(const QList<quint32> &colors, quint32 selected,
                                           const QString &noneLabel) const
{
    const L10nPtr l = L10n::active();
    QVariantList swatches;
    for (const quint32 c : colors) {
        // A fully transparent entry counts as "none" just where the caller supplies a label for
        // it; text swatches pass an empty one.
        const bool isNone = !noneLabel.isEmpty() && (c >> 24) == 0;
        swatches.append(QVariantMap{
            {QStringLiteral("color"), double(c)},
            {QStringLiteral("qcolor"), colorOf(c)},
            {QStringLiteral("selected"), c == selected},
            {QStringLiteral("isNone"), isNone},
            {QStringLiteral("label"),
             isNone ? noneLabel : l->pick(QStringLiteral("Color %1"), QStringLiteral("Renk %1")).arg(hex(c))}});
    }
    return swatches;
}

QVariantList SubtitleStyleModel::textSwatches() const { return _swatches(textColors(), style().textColor, {}); }

QVariantList SubtitleStyleModel::backgroundSwatches() const
{
    return _swatches(backgroundColors(), style().backgroundColor,
                     L10n::active()->pick(QStringLiteral("None"), QStringLiteral("Yok")));
}

// lround absorbs the floating-point residue, so a scale of 1.1 reads "110%".
QString SubtitleStyleModel::scaleText() const { return QStringLiteral("%1%").arg(std::lround(style().scale * 100)); }

double SubtitleStyleModel::previewFontSize() const { return textStyle(style(), kPreviewBase).fontSize; }
QColor SubtitleStyleModel::textColor() const { return colorOf(style().textColor); }
QColor SubtitleStyleModel::backgroundColor() const { return colorOf(style().backgroundColor); }
QColor SubtitleStyleModel::outlineColor() const { return colorOf(style().outlineColor); }
int SubtitleStyleModel::fontWeight() const { return textStyle(style(), kPreviewBase).weight; }

void SubtitleStyleModel::_update(const SubtitleStyle &style)
{
    if (SettingsStore *settings = appSettingsStore())
        settings->setSubtitleStyle(style);
    // Emitted even without a store, so controls that already moved read the real value again.
    emit changed();
}

// The arguments of copyWith are positional, with scale first and bold sixth, so a shifted one
// would change a different field.
void SubtitleStyleModel::pickText(double argb) { _update(style().copyWith({}, quint32(argb))); }
void SubtitleStyleModel::pickBackground(double argb) { _update(style().copyWith({}, {}, quint32(argb))); }
void SubtitleStyleModel::stepScale(int direction) { _update(style().copyWith(steppedScale(style().scale, direction))); }
void SubtitleStyleModel::setOutline(bool on) { _update(style().copyWith({}, {}, {}, on)); }
void SubtitleStyleModel::setBold(bool on) { _update(style().copyWith({}, {}, {}, {}, {}, on)); }
void SubtitleStyleModel::reset() { _update(SubtitleStyle()); }

} // namespace zelvo
