/*
 * Holds one copy of the player shortcuts for a settings page and writes single-field edits back to
 * the store. The page reads that copy; an edit builds a new object from it or from the stored one,
 * and _update() saves it, reads it back and signals. While no store exists, the defaults are
 * shown.
 */
#include "ui/settings/shortcutssettings.h"

#include "data/settings/settingsstore.h"
#include "ui/kit/l10n.h"
#include "data/settings/settingsrules.h"
#include "ui/settings/settingswatch.h"

#include <QVariant>

namespace zelvo {

ShortcutsSettings::ShortcutsSettings(QObject *parent)
    : QObject(parent)
    , _s(_stored())
{
}

PlayerShortcuts ShortcutsSettings::_stored()
{
    const SettingsStore *settings = settingsStore();
    return settings ? settings->playerShortcuts() : PlayerShortcuts();
}

void ShortcutsSettings::_update(const PlayerShortcuts &shortcuts)
{
    if (SettingsStore *settings = settingsStore())
        settings->setPlayerShortcuts(shortcuts);
    // Read back rather than assigned, so the page shows what the store holds after the write.
    // Without a store this returns to the defaults, and changed is still emitted.
    _s = _stored();
    Q_EMIT changed();
}

QString ShortcutsSettings::holdSpeedText() const
{
    // One decimal in every case: a speed of 2 reads "2.0×".
    return QString::number(_s.holdSpeed(), 'f', 1) + QStringLiteral("×");
}

// Edits the copy on display. An unknown field name, or a previewSize outside 0 to 2 such as 3,
// falls through to the last else and neither stores nor signals.
void ShortcutsSettings::set(const QString &field, const QVariant &value)
{
    PlayerShortcuts::Changes c;
    const bool on = value.toBool();
    if (field == QLatin1String("skipEnabled"))
        c.skipEnabled = on;
    else if (field == QLatin1String("tapSideSeekEnabled"))
        c.tapSideSeekEnabled = on;
    else if (field == QLatin1String("singleSkipSeconds"))
        c.singleSkipSeconds = value.toInt();
    else if (field == QLatin1String("doubleSkipEnabled"))
        c.doubleSkipEnabled = on;
    else if (field == QLatin1String("doubleSkipSeconds"))
        c.doubleSkipSeconds = value.toInt();
    else if (field == QLatin1String("holdToSeekEnabled"))
        c.holdToSeekEnabled = on;
    else if (field == QLatin1String("holdSpeed"))
        c.holdSpeed = value.toDouble();
    else if (field == QLatin1String("brightnessDragEnabled"))
        c.brightnessDragEnabled = on;
    else if (field == QLatin1String("volumeDragEnabled"))
        c.volumeDragEnabled = on;
    else if (field == QLatin1String("swipeVolumeEnabled"))
        c.swipeVolumeEnabled = on;
    else if (field == QLatin1String("subtitleDelayGestureEnabled"))
        c.subtitleDelayGestureEnabled = on;
    else if (field == QLatin1String("seekPreviewEnabled"))
        c.seekPreviewEnabled = on;
    else if (field == QLatin1String("previewSize") && value.toInt() >= 0 && value.toInt() <= 2)
        c.previewSize = SkipPreviewSize(value.toInt());
    else
        return;
    _update(_s.copyWith(c));
}

void ShortcutsSettings::storeTypedSeconds(const QString &field, int seconds)
{
    PlayerShortcuts::Changes c;
    if (field == QLatin1String("singleSkipSeconds"))
        c.singleSkipSeconds = seconds;
    else if (field == QLatin1String("doubleSkipSeconds"))
        c.doubleSkipSeconds = seconds;
    else
        return;
    // Starting from the stored object keeps values written elsewhere since the page last read it;
    // _update() then brings them onto the page too.
    _update(_stored().copyWith(c));
}

} // namespace zelvo
