/*
 * Gives the playback rows their values by asking the settings store afresh on every read, and
 * sends each edit straight back to that store. Setters of stored values emit nothing themselves:
 * the refresh comes through followSettingsSections, which raises the one changed() signal shared
 * by all properties. The orientation is the only state kept here, so its setter emits directly.
 * With no store, reads fall back to defaults and writes are dropped.
 */
#include "ui/settings/playbacksettings.h"

#include "data/settings/settingsstore.h"
#include "player/subtitles/subtitleencoding.h"
#include "ui/kit/l10n.h"
#include "ui/settings/settingshooks.h"
#include "data/settings/settingsrules.h"
#include "ui/settings/settingswatch.h"

namespace zelvo {

namespace {

LangPrefs storedPrefs()
{
    const SettingsStore *settings = settingsStore();
    return settings ? settings->langPrefs() : LangPrefs();
}

// A write without a store is silently lost, so a caller must read the value back rather than
// assume it was kept.
void storePrefs(const LangPrefs &prefs)
{
    if (SettingsStore *settings = settingsStore())
        settings->setLangPrefs(prefs);
}

double storedScale()
{
    const SettingsStore *settings = settingsStore();
    return settings ? settings->subtitleScale() : 1.0;
}

} // namespace

PlaybackSettings::PlaybackSettings(QObject *parent)
    : QObject(parent)
{
    followSettingsSections(this, [this] { Q_EMIT changed(); });
}

void PlaybackSettings::setPortrait(bool portrait)
{
    // An unchanged orientation must not emit, because changed() makes the bindings of every
    // property here read again.
    if (_portrait == portrait)
        return;
    _portrait = portrait;
    Q_EMIT changed();
}

// The count falls back to 2 without a store. An empty layout label drops the separator too: a
// count of 2 gives "2 screens", and with a label L it gives "2 screens · L".
QString PlaybackSettings::multiviewSubtitle() const
{
    const SettingsStore *settings = settingsStore();
    const int count = settings ? settings->multiviewCount() : 2;
    const QString screens = QString::number(count) + L10n::active()->pick(QStringLiteral(" screens"), QStringLiteral(" ekran"));
    const QString layout = SettingsHooks::instance().multiviewLayoutLabel(count, _portrait);
    return layout.isEmpty() ? screens : screens + QStringLiteral(" · ") + layout;
}

bool PlaybackSettings::autoPlayNext() const
{
    const SettingsStore *settings = settingsStore();
    // On unless a store says otherwise.
    return !settings || settings->autoPlayNext();
}

QString PlaybackSettings::encoding() const
{
    const SettingsStore *settings = settingsStore();
    return settings ? settings->subtitleEncoding() : QStringLiteral("auto");
}

QString PlaybackSettings::encodingLabel() const
{
    return subtitleEncodingLabel(*L10n::active(), encoding());
}

QString PlaybackSettings::sizeText() const
{
    return subtitleSizeText(storedScale());
}

// The comparison is strict, so at exactly kMinScale the answer is already false; canGrow() mirrors
// this at kMaxScale.
bool PlaybackSettings::canShrink() const
{
    return storedScale() > SubtitleStyle::kMinScale;
}

bool PlaybackSettings::canGrow() const
{
    return storedScale() < SubtitleStyle::kMaxScale;
}

QStringList PlaybackSettings::audioWanted() const { return storedPrefs().audioWanted; }
QStringList PlaybackSettings::audioBlocked() const { return storedPrefs().audioBlocked; }
QStringList PlaybackSettings::subsRequired() const { return storedPrefs().subsRequired; }
bool PlaybackSettings::nativeOk() const { return storedPrefs().nativeOk; }

void PlaybackSettings::setAutoPlayNext(bool on)
{
    if (SettingsStore *settings = settingsStore())
        settings->setAutoPlayNext(on);
}

void PlaybackSettings::setEncoding(const QString &id)
{
    SettingsStore *settings = settingsStore();
    // An empty id is ignored, so the stored encoding stays as it was.
    if (settings && !id.isEmpty())
        settings->setSubtitleEncoding(id);
}

void PlaybackSettings::shrink() { _step(-1); }
void PlaybackSettings::grow() { _step(1); }

// Checks the limit again for the given direction, so a call that arrives at the end of the range
// writes nothing, whatever the button showed.
void PlaybackSettings::_step(int direction)
{
    SettingsStore *settings = settingsStore();
    if (!settings || (direction < 0 ? !canShrink() : !canGrow()))
        return;
    settings->setSubtitleScale(subtitleScaleStep(settings->subtitleScale(), direction));
}

// The arguments of copyWith are positional: wanted, blocked, required, nativeOk. std::nullopt
// keeps a field, while an empty list is a real value and replaces the stored one.
void PlaybackSettings::setAudioWanted(const QStringList &codes) { storePrefs(storedPrefs().copyWith(codes)); }
void PlaybackSettings::setAudioBlocked(const QStringList &codes)
{
    storePrefs(storedPrefs().copyWith(std::nullopt, codes));
}
void PlaybackSettings::setSubsRequired(const QStringList &codes)
{
    storePrefs(storedPrefs().copyWith(std::nullopt, std::nullopt, codes));
}
void PlaybackSettings::setNativeOk(bool on)
{
    storePrefs(storedPrefs().copyWith(std::nullopt, std::nullopt, std::nullopt, on));
}

} // namespace zelvo
