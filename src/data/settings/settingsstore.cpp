/*
 * Keeps the settings in one in-memory map that JsonFile loads and saves, and gives typed access to
 * it. Getters look a value up by its key, check its kind and often its range, and fall back to a
 * default; setters mostly go through _set, which changes the map, schedules the save and emits
 * changed(). loadFile() must run before the stored values can be seen, and it also brings the
 * cached theme and backdrop up to date. The OMDb key takes its own path: it is held in _omdbKey
 * and written to secure storage by a coroutine that runs one write at a time.
 */
#include "data/settings/settingsstore.h"

#include "core/log.h"
#include "data/securestorage.h"

#include <QCborArray>
#include <QDateTime>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvo {

namespace {

// The words end up in the file, both as values ("homeRecent") and inside key names
// ("tvRecentAll.movie"), so changing one makes settings saved under it unreadable. Note the
// singular "movie" for Section::movies.
QString sectionWord(Section section)
{
    switch (section) {
    case Section::live: return QStringLiteral("live");
    case Section::movies: return QStringLiteral("movie");
    case Section::series: return QStringLiteral("series");
    }
    return {};
}

// A plain cast would wrap a large stored number to an unrelated one: 4294967298 would become 2.
// Clamped, it becomes 2147483647.
int toInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

// A number cut to its integer part, kept inside the int range.
int truncated(double value)
{
    // NaN passes through std::clamp unchanged, and converting it to int is undefined, so it is
    // handled first.
    if (std::isnan(value))
        return 0;
    // Cuts towards zero, so 33.9 gives 33 and -1.5 gives -1. The clamp comes before the cast
    // because casting an out-of-range double is undefined; infinities end at the int bounds.
    return int(std::clamp(std::trunc(value), double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

QString key(const char *text) { return QString::fromLatin1(text); }

const QString kTheme = QStringLiteral("theme");
const QString kBackdrop = QStringLiteral("backdrop");
// The name used in the file and in received settings. Secure storage uses kOmdbSecureKey instead.
const QString kOmdbKey = QStringLiteral("omdbKey");
const QString kUsageAnalytics = QStringLiteral("usageAnalytics");

} // namespace

// Only passes the path and the save delay on to JsonFile. Loading is a separate step, load() or
// loadFile().
SettingsStore::SettingsStore(QString path, QObject *parent)
    : QObject(parent)
    , _file(std::move(path), kDebounceMs)
{
}

// ---- typed reads --------------------------------------------------------

template <>
bool SettingsStore::_get<bool>(const QString &k, bool fallback) const
{
    // Strict about the kind: a stored 1 or "true" is not a bool and gives the fallback.
    const QCborValue v = _file.data().value(k);
    return v.isBool() ? v.toBool() : fallback;
}

// A number written with a fraction (2.0) is not an integer.
template <>
qint64 SettingsStore::_get<qint64>(const QString &k, qint64 fallback) const
{
    const QCborValue v = _file.data().value(k);
    return v.isInteger() ? v.toInteger() : fallback;
}

template <>
QString SettingsStore::_get<QString>(const QString &k, QString fallback) const
{
    // An empty string that was stored counts as a value and is returned as such; the fallback is
    // for a missing key or another kind.
    const QCborValue v = _file.data().value(k);
    return v.isString() ? v.toString() : fallback;
}

// Only this store writes these keys, as strings or null; anything else can
// only come from a damaged file and reads as unset.
template <>
std::optional<QString> SettingsStore::_get<std::optional<QString>>(
    const QString &k, std::optional<QString> fallback) const
{
    const QCborValue v = _file.data().value(k);
    return v.isString() ? std::optional<QString>(v.toString()) : fallback;
}

// Takes integers as well as doubles, so 1 and 1.0 in the file read alike. Settings that may have a
// fraction are read here, since the qint64 read would refuse 1.0.
double SettingsStore::_num(const QString &k, double fallback) const
{
    const QCborValue v = _file.data().value(k);
    if (v.isInteger())
        return double(v.toInteger());
    return v.isDouble() ? v.toDouble() : fallback;
}

// The map is changed before changed() is emitted, so a slot that reads the setting back gets the
// new value. There is no comparison with the old value: setting the same value again also saves
// and notifies.
void SettingsStore::_set(const QString &k, const QCborValue &value)
{
    _file.data().insert(k, value);
    _file.save();
    Q_EMIT changed();
}

// ---- life cycle -----------------------------------------------------------

QCoro::Task<void> SettingsStore::load()
{
    // The store can be destroyed while a coroutine is suspended. The guard is a local of the
    // coroutine, so it can still be tested then; members may be touched after a co_await only once
    // it has been checked.
    QPointer<SettingsStore> self(this);
    QCoro::Task<void> file = loadFile();
    co_await file;
    // self is tested first because _omdbRead is a member and must not be read on a destroyed
    // store.
    if (!self || !_omdbRead)
        co_return;
    co_await *_omdbRead;
}

QCoro::Task<void> SettingsStore::loadFile()
{
    QPointer<SettingsStore> self(this);
    co_await _file.load();
    if (!self)
        co_return;
    // Taken before the OMDb step below, which can remove an entry from the map: a file that holds
    // nothing but an OMDb key is not a first run. Later writes do not change the flag.
    _firstRun = _file.data().isEmpty();
    _refreshAppearance();
    // Started but not awaited, so slow secure storage does not hold up the caller. The task is
    // kept in a member for load() to wait on. QCoro tasks start at once, so a key found in the
    // file is already in _omdbKey when this line is done.
    _omdbRead = _moveOmdbKeyFromFile();
}

QCoro::Task<bool> SettingsStore::flush()
{
    // Waits for a running OMDb key write before flushing the file. The result speaks for the file
    // alone, as a failed key write is only logged; it is also false when the store is destroyed
    // during the wait.
    QPointer<SettingsStore> self(this);
    if (_omdbWrite && !_omdbWrite->isReady())
        co_await *_omdbWrite;
    if (!self)
        co_return false;
    co_return co_await _file.flush();
}

// Values go into the map as received, without a check of kind or range; the getters do that on
// each read. Keys that are not in the received map keep their stored values, and an empty map
// neither saves nor notifies.
void SettingsStore::setAll(const QCborMap &values)
{
    if (values.isEmpty())
        return;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString k = it.key().toString();
        // Handled apart and skipped with continue so that the credential does not enter the map,
        // and with it the file. A value that is not a string becomes an empty key, which removes
        // the one in secure storage.
        if (k == kOmdbKey) {
            // A credential received from another device goes to secure
            // storage like one typed in.
            _omdbKey = it.value().isString() ? it.value().toString() : QString();
            _storeOmdbKey();
            continue;
        }
        _file.data().insert(it.key(), it.value());
    }
    // The inserts above bypass setThemeVariant() and setBackdrop(), so the cached values must be
    // compared with the map here. Without this call themeVariant() and backdrop() would go on
    // returning the old ones.
    _refreshAppearance();
    _file.save();
    Q_EMIT changed();
}

// Brings the cached theme and backdrop in line with the map. A signal is sent only when a value
// was cached before and differs: an empty cache means that nothing has been handed out yet, so
// there is nothing to correct. Each cache is updated before its signal, so slots read the new
// value.
void SettingsStore::_refreshAppearance()
{
    const AppThemeVariant theme = _storedTheme();
    const bool themeChanged = _theme && *_theme != theme;
    _theme = theme;
    if (themeChanged)
        Q_EMIT themeVariantChanged(theme);
    const AppBackdrop backdrop = _storedBackdrop();
    const bool backdropChanged = _backdrop && *_backdrop != backdrop;
    _backdrop = backdrop;
    // The local bool of the same name hides the signal, hence this->.
    if (backdropChanged)
        Q_EMIT this->backdropChanged(backdrop);
}

// ---- the OMDb key ---------------------------------------------------------

QCoro::Task<void> SettingsStore::_moveOmdbKeyFromFile()
{
    // Runs once the file is loaded. A key in the file wins and is moved to secure storage; without
    // one, secure storage is asked for its key.
    QPointer<SettingsStore> self(this);
    SecureStorage &storage = SecureStorage::instance();
    const QCborValue legacy = _file.data().value(kOmdbKey);
    if (legacy.isString() && !legacy.toString().isEmpty()) {
        // The key is in hand, so emptying the field later is a real removal. setOmdbKey() depends
        // on this flag to tell the two cases apart.
        _omdbKnown = true;
        _omdbKey = legacy.toString();
        const auto written = co_await storage.write(kOmdbSecureKey, _omdbKey);
        if (!self)
            co_return;
        // The copy in the file goes only after secure storage has confirmed the write. After a
        // failure it stays, and the next load tries the move again.
        if (written.ok()) {
            _file.data().remove(kOmdbKey);
            _file.save();
        } else {
            zlog("settings",
                 QStringLiteral("could not move the OMDb key to secure storage; it stays in the"
                                " settings file for now: ") + written.message,
                 LogLevel::warning);
        }
        co_return;
    }
    if (_file.data().contains(kOmdbKey)) {
        _file.data().remove(kOmdbKey); // an empty or damaged value: no key
        _file.save();
    }
    const auto read = co_await storage.read(kOmdbSecureKey);
    if (!self)
        co_return;
    // "Not found" is an answer too: the empty key is then known to be right. After any other
    // failure it stays unknown whether storage holds a key, and setOmdbKey() will not delete one
    // on the strength of an empty field.
    if (read.ok() || read.status == SecureStorage::Status::notFound)
        _omdbKnown = true;
    // The user may have set or emptied the key while this read was waiting. That choice stands,
    // and the value from storage is not taken over.
    if (read.ok() && !_omdbChosen) {
        _omdbKey = read.value;
        if (!_omdbKey.isEmpty())
            Q_EMIT changed();
    } else if (read.status != SecureStorage::Status::notFound)
        zlog("settings",
             QStringLiteral("could not read the OMDb key from secure storage: ") + read.message,
             LogLevel::warning);
}

// Surrounding white space is dropped, so " abc " is stored as "abc" and a field of blanks counts
// as empty. An empty key removes the stored one only if storage has already answered.
void SettingsStore::setOmdbKey(const QString &k)
{
    _omdbKey = k.trimmed();
    // A key storage has not given us (it failed, or has not answered yet)
    // is not removed by saving the empty field that stood in for it.
    if (_omdbKey.isEmpty() && !_omdbKnown) {
        // The key is empty for this run and a late read will not fill it in again, but secure
        // storage is left untouched.
        _omdbChosen = true;
    } else {
        _omdbKnown = true;
        _storeOmdbKey();
    }
    Q_EMIT changed();
}

void SettingsStore::_storeOmdbKey()
{
    _omdbChosen = true;
    // One write at a time; a change during a write is written after it.
    if (_omdbWriting) {
        // The running coroutine sees this flag when its write ends and goes round again. As it is
        // the same task, a flush() that waits on _omdbWrite also waits for this later change.
        _omdbDirty = true;
        return;
    }
    _omdbWrite = _writeOmdbKey();
}

QCoro::Task<void> SettingsStore::_writeOmdbKey()
{
    QPointer<SettingsStore> self(this);
    _omdbWriting = true;
    do {
        // Cleared before the value is copied, so a change made during the write sets it again. If
        // B and then C are set while A is being written, the loop writes A and then C; B is
        // skipped.
        _omdbDirty = false;
        // A copy, because _omdbKey can change while the write is suspended, and the check of the
        // result below must refer to the value that was sent.
        const QString value = _omdbKey;
        SecureStorage &storage = SecureStorage::instance();
        SecureStorage::Result result;
        if (value.isEmpty())
            result = co_await storage.remove(kOmdbSecureKey);
        else
            result = co_await storage.write(kOmdbSecureKey, value);
        if (!self)
            co_return;
        // Removing a key that was not there has the wanted outcome and is not logged. After other
        // failures the loop does not retry by itself; it runs again only for a newer value.
        if (!result.ok() && !(value.isEmpty() && result.status == SecureStorage::Status::notFound))
            zlog("settings",
                 QStringLiteral("could not store the OMDb key in secure storage; it is kept for"
                                " this run only: ") + result.message,
                 LogLevel::warning);
    } while (_omdbDirty);
    // Nothing suspends between the last test of _omdbDirty and this line, so no change can slip in
    // between and stay unwritten.
    _omdbWriting = false;
}

// ---- accounts and catalogue -------------------------------------------

std::optional<QString> SettingsStore::lastProfileId() const
{
    return _get<std::optional<QString>>(key("lastProfile"), std::nullopt);
}
// nullopt is written as null, not removed from the map. The read accepts strings only, so null
// comes back as nullopt; the other optional setters rely on the same.
void SettingsStore::setLastProfileId(const std::optional<QString> &id)
{
    _set(key("lastProfile"), id ? QCborValue(*id) : QCborValue(QCborValue::Null));
}
bool SettingsStore::autoRefreshOnOpen() const { return _get(key("autoRefresh"), true); }
void SettingsStore::setAutoRefreshOnOpen(bool on) { _set(key("autoRefresh"), on); }
bool SettingsStore::mergeChannels() const { return _get(key("mergeChannels"), true); }
void SettingsStore::setMergeChannels(bool on) { _set(key("mergeChannels"), on); }

SortMode SettingsStore::sortFor(const QString &word) const
{
    // With nothing stored, "live" starts with entry 0 of kSortModes and other words with entry 3.
    // The clamp keeps the index inside the array for a damaged value: 9 reads as 4.
    const qint64 fallback = word == QLatin1String("live") ? 0 : 3;
    const qint64 index = std::clamp<qint64>(_get(QStringLiteral("sort_") + word, fallback), 0, 4);
    return kSortModes[std::size_t(index)];
}
// Writes the enum's number, which sortFor() uses as an index into kSortModes. The enum and that
// array must therefore keep the same order, also for values already saved.
void SettingsStore::setSort(const QString &word, SortMode mode)
{
    _set(QStringLiteral("sort_") + word, qint64(mode));
}

// The newer number wins as soon as it is present; only without it is the old switch consulted,
// where true means 1. setMatchFilter() can leave the old key alone for that reason.
int SettingsStore::matchFilter(const QString &word) const
{
    const QCborValue v = _file.data().value(QStringLiteral("matchFilter_") + word);
    if (v.isInteger())
        return int(std::clamp<qint64>(v.toInteger(), 0, 2));
    // The older switch: matching titles only.
    return _get(QStringLiteral("onlyMatch_") + word, false) ? 1 : 0;
}
void SettingsStore::setMatchFilter(const QString &word, int filter)
{
    _set(QStringLiteral("matchFilter_") + word, std::clamp(filter, 0, 2));
}

std::optional<Section> SettingsStore::homeRecentSection() const
{
    const auto stored = _get<std::optional<QString>>(key("homeRecent"), std::nullopt);
    // Looks for the section whose word was stored. An unknown word matches none and reads as no
    // section.
    for (Section s : kSections) {
        if (stored && *stored == sectionWord(s))
            return s;
    }
    return std::nullopt;
}
void SettingsStore::setHomeRecentSection(std::optional<Section> section)
{
    _set(key("homeRecent"), section ? QCborValue(sectionWord(*section)) : QCborValue(QCborValue::Null));
}

// ---- appearance -----------------------------------------------------------

AppThemeVariant SettingsStore::_storedTheme() const
{
    return themeVariantFromName(_get(kTheme, QString())).value_or(AppThemeVariant::black);
}

AppBackdrop SettingsStore::_storedBackdrop() const
{
    return backdropFromName(_get(kBackdrop, QString())).value_or(AppBackdrop::plain);
}

// The cache is filled on first use, and loadFile() and setAll() refresh it. A read before loading
// therefore caches the default, black, and a different stored theme is announced once the file is
// in.
AppThemeVariant SettingsStore::themeVariant() const
{
    if (!_theme)
        _theme = _storedTheme();
    return *_theme;
}

void SettingsStore::setThemeVariant(AppThemeVariant variant)
{
    const QString name = themeVariantName(variant);
    // Returning early needs the name to be in the map too. With nothing stored the theme already
    // reads as black, yet choosing black must still be written down as a choice.
    if (themeVariant() == variant && _get(kTheme, QString()) == name
        && _file.data().value(kTheme).isString())
        return;
    // The call to themeVariant() above has filled the cache, so it can be dereferenced.
    // themeVariantChanged is sent before the map is written: a slot gets the new value from
    // themeVariant(), while rawValues() still has the old one.
    if (*_theme != variant) {
        _theme = variant;
        Q_EMIT themeVariantChanged(variant);
    }
    _set(kTheme, name);
}

AppBackdrop SettingsStore::backdrop() const
{
    if (!_backdrop)
        _backdrop = _storedBackdrop();
    return *_backdrop;
}

void SettingsStore::setBackdrop(AppBackdrop value)
{
    const QString name = backdropName(value);
    // The same rule as in setThemeVariant(): picking the default backdrop when none is stored
    // writes it without emitting backdropChanged.
    if (backdrop() == value && _file.data().value(kBackdrop).isString()
        && _get(kBackdrop, QString()) == name)
        return;
    if (*_backdrop != value) {
        _backdrop = value;
        Q_EMIT backdropChanged(value);
    }
    _set(kBackdrop, name);
}

std::optional<QString> SettingsStore::backdropImage() const
{
    return _get<std::optional<QString>>(key("backdropImage"), std::nullopt);
}
void SettingsStore::setBackdropImage(const std::optional<QString> &path)
{
    _set(key("backdropImage"), path ? QCborValue(*path) : QCborValue(QCborValue::Null));
}

// Limits are applied on reading, so out-of-range values in the file do no harm: a zoom of 9 reads
// as 4.
BackdropFrame SettingsStore::backdropFrame() const
{
    BackdropFrame frame;
    frame.x = std::clamp(_num(key("bdX"), 0), -1.0, 1.0);
    frame.y = std::clamp(_num(key("bdY"), 0), -1.0, 1.0);
    frame.zoom = std::clamp(_num(key("bdZoom"), 1), 1.0, 4.0);
    // A negative number stands for "no dim chosen", which is what setBackdropFrame() writes for an
    // empty optional. From 0 up it is a real value, limited to 0.2 to 0.9, so 0.05 reads as 0.2.
    const double dim = _num(key("bdDim"), -1);
    if (dim >= 0)
        frame.dim = std::clamp(dim, 0.2, 0.9);
    return frame;
}

void SettingsStore::setBackdropFrame(const BackdropFrame &frame)
{
    // Four keys, one save and one notice.
    QCborMap &data = _file.data();
    data.insert(key("bdX"), frame.x);
    data.insert(key("bdY"), frame.y);
    data.insert(key("bdZoom"), frame.zoom);
    data.insert(key("bdDim"), frame.dim.value_or(-1.0));
    _file.save();
    Q_EMIT changed();
}

int SettingsStore::gridColumns() const { return toInt(_get<qint64>(key("gridCols"), 0)); }
void SettingsStore::setGridColumns(int columns) { _set(key("gridCols"), columns); }
bool SettingsStore::showPosterTitles() const { return _get(key("showTitles"), false); }
void SettingsStore::setShowPosterTitles(bool on) { _set(key("showTitles"), on); }
bool SettingsStore::sidebarOpen() const { return _get(key("sidebarOpen"), true); }
void SettingsStore::setSidebarOpen(bool open) { _set(key("sidebarOpen"), open); }
bool SettingsStore::focusSearchOnOpen() const { return _get(key("focusSearch"), true); }
void SettingsStore::setFocusSearchOnOpen(bool on) { _set(key("focusSearch"), on); }

// ---- playback and subtitles ---------------------------------------------

bool SettingsStore::autoPlayNext() const { return _get(key("autoPlayNext"), true); }
void SettingsStore::setAutoPlayNext(bool on) { _set(key("autoPlayNext"), on); }

double SettingsStore::playerVolume() const
{
    return std::clamp(_num(key("playerVolume"), 100), 1.0, 100.0);
}

// The negated test also turns away NaN, which plain volume <= 0 would let through. Small positive
// volumes are raised, so 0.4 is stored as 1.
void SettingsStore::setPlayerVolume(double volume)
{
    // Muting must not replace the last real volume.
    if (!(volume > 0))
        return;
    _set(key("playerVolume"), std::clamp(volume, 1.0, 100.0));
}

PlayerShortcuts SettingsStore::playerShortcuts() const
{
    const QCborValue v = _file.data().value(key("playerShortcuts"));
    return v.isMap() ? PlayerShortcuts::fromJson(v.toMap()) : PlayerShortcuts();
}
void SettingsStore::setPlayerShortcuts(const PlayerShortcuts &shortcuts)
{
    _set(key("playerShortcuts"), shortcuts.toJson());
}

// These two have no setter; a value comes from the file or through setAll().
bool SettingsStore::backgroundAudio() const { return _get(key("bgAudio"), true); }
bool SettingsStore::autoPip() const { return _get(key("autoPip"), true); }

SubtitleStyle SettingsStore::subtitleStyle() const
{
    const QCborValue v = _file.data().value(key("subtitleStyle"));
    if (v.isMap())
        return SubtitleStyle::fromJson(v.toMap());
    // Without a style map the older single scale is used, if it is a number. Otherwise legacyScale
    // stays empty, which lets fromJson tell "no scale stored" from a stored 1.0. Once a style has
    // been saved, this key is no longer consulted.
    const QCborValue legacy = _file.data().value(key("subScale"));
    std::optional<double> legacyScale;
    if (legacy.isInteger() || legacy.isDouble())
        legacyScale = _num(key("subScale"), 1.0);
    return SubtitleStyle::fromJson(QCborMap(), legacyScale);
}
void SettingsStore::setSubtitleStyle(const SubtitleStyle &style)
{
    _set(key("subtitleStyle"), style.toJson());
}
double SettingsStore::subtitleScale() const { return subtitleStyle().scale; }
// Saves a whole style, not just the scale. If only the old "subScale" was stored, this is also
// what creates the "subtitleStyle" entry. The style passed on for saving is returned, so the
// caller need not read it again.
SubtitleStyle SettingsStore::setSubtitleScale(double scale)
{
    const SubtitleStyle style = subtitleStyle().copyWith(scale);
    setSubtitleStyle(style);
    return style;
}

QString SettingsStore::subtitleEncoding() const
{
    return _get(key("subEncoding"), QStringLiteral("auto"));
}
void SettingsStore::setSubtitleEncoding(const QString &encoding)
{
    _set(key("subEncoding"), encoding);
}
bool SettingsStore::autoOnlineSubtitles() const { return _get(key("autoOnlineSubs"), true); }
void SettingsStore::setAutoOnlineSubtitles(bool on) { _set(key("autoOnlineSubs"), on); }
QString SettingsStore::onlineSubtitleSource() const
{
    return _get(key("onlineSubSource"), QStringLiteral("all"));
}
void SettingsStore::setOnlineSubtitleSource(const QString &source)
{
    _set(key("onlineSubSource"), source);
}

// LangPrefs works with QJsonObject while the map holds CBOR values, hence the conversion here and
// the reverse one in the setter.
LangPrefs SettingsStore::langPrefs() const
{
    const QCborValue v = _file.data().value(key("langPrefs"));
    return v.isMap() ? LangPrefs::fromJson(v.toMap().toJsonObject()) : LangPrefs();
}
void SettingsStore::setLangPrefs(const LangPrefs &prefs)
{
    _set(key("langPrefs"), QCborMap::fromJsonObject(prefs.toJson()));
}

// ---- privacy, history and services ------------------------------------

bool SettingsStore::recordHistory() const { return _get(key("recordHistory"), true); }
void SettingsStore::setRecordHistory(bool on) { _set(key("recordHistory"), on); }
bool SettingsStore::syncHistory() const { return _get(key("syncHistory"), true); }
void SettingsStore::setSyncHistory(bool on) { _set(key("syncHistory"), on); }

bool SettingsStore::usageAnalytics() const { return _get(kUsageAnalytics, false); }

void SettingsStore::setUsageAnalytics(bool consent, const QString &via)
{
    // The record goes into the map without its own save; the _set below saves both together and
    // notifies once. Withdrawing consent writes only the flag and leaves the earlier record in
    // place.
    if (consent) {
        QCborMap record;
        record.insert(key("version"), QStringLiteral("v3-2026-10-10"));
        record.insert(key("at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        record.insert(key("via"), via);
        _file.data().insert(key("usageAnalyticsConsent"), record);
    }
    _set(kUsageAnalytics, consent);
}

// Tells a stored "no" from no answer at all; usageAnalytics() returns false for both.
bool SettingsStore::usageAnalyticsChosen() const
{
    return _file.data().value(kUsageAnalytics).isBool();
}

UsageAnalyticsAsk SettingsStore::usageAnalyticsAsk() const
{
    if (usageAnalyticsChosen())
        return UsageAnalyticsAsk::none;
    // _firstRun is fixed at loading, so settings written since then do not turn the first-run
    // question into the dialog.
    return _firstRun ? UsageAnalyticsAsk::firstRun : UsageAnalyticsAsk::dialog;
}

bool SettingsStore::crashReporting() const { return _get(key("crashReporting"), true); }
void SettingsStore::setCrashReporting(bool on) { _set(key("crashReporting"), on); }

// ---- adult content and home-network media -------------------------------

bool SettingsStore::showAdult() const { return _get(key("showAdult"), false); }
void SettingsStore::setShowAdult(bool on) { _set(key("showAdult"), on); }
bool SettingsStore::adultPinSet() const { return _get(key("adultPinSet"), false); }
void SettingsStore::setAdultPinSet(bool set) { _set(key("adultPinSet"), set); }
bool SettingsStore::adultPinAtLaunch() const { return _get(key("adultPinAtLaunch"), false); }
void SettingsStore::setAdultPinAtLaunch(bool on) { _set(key("adultPinAtLaunch"), on); }
bool SettingsStore::hideAdultWatched() const { return _get(key("hideAdultWatched"), true); }
void SettingsStore::setHideAdultWatched(bool on) { _set(key("hideAdultWatched"), on); }

bool SettingsStore::showHiddenFiles() const { return _get(key("showHidden"), false); }
void SettingsStore::setShowHiddenFiles(bool on) { _set(key("showHidden"), on); }
bool SettingsStore::homeMediaGrid() const { return _get(key("mediaGrid"), true); }
void SettingsStore::setHomeMediaGrid(bool on) { _set(key("mediaGrid"), on); }
bool SettingsStore::homeMediaPostersAuto() const { return _get(key("postersAuto"), true); }
void SettingsStore::setHomeMediaPostersAuto(bool on) { _set(key("postersAuto"), on); }

// ---- multiview --------------------------------------------------------------

int SettingsStore::multiviewCount() const { return toInt(_get<qint64>(key("mvCount"), 2)); }
void SettingsStore::setMultiviewCount(int count) { _set(key("mvCount"), count); }
bool SettingsStore::multiviewSetupDone() const { return _get(key("mvSetupDone"), false); }
void SettingsStore::setMultiviewSetupDone() { _set(key("mvSetupDone"), true); }

int SettingsStore::multiviewLayout(int tiles) const
{
    return toInt(_get<qint64>(QStringLiteral("mvLayout%1").arg(tiles), 0));
}
void SettingsStore::setMultiviewLayout(int tiles, int index)
{
    _set(QStringLiteral("mvLayout%1").arg(tiles), index);
}

// Unlike multiviewLayout(), which gives 0 when nothing is stored, this keeps "not chosen" apart
// from index 0. The fallback of -1, like any negative number, becomes nullopt.
std::optional<int> SettingsStore::multiviewLayoutPortrait(int tiles) const
{
    const qint64 index = _get<qint64>(QStringLiteral("mvLayoutP%1").arg(tiles), -1);
    return index < 0 ? std::nullopt : std::optional<int>(toInt(index));
}
void SettingsStore::setMultiviewLayoutPortrait(int tiles, int index)
{
    _set(QStringLiteral("mvLayoutP%1").arg(tiles), index);
}

namespace {
// Builds the key for one divider of one layout: 3 tiles, layout "a" and which 2 give
// "mvRatioT3_a". Values of which other than 1 and 2 use the plain prefix.
QString ratioKey(int tiles, const QString &layout, int which)
{
    const char *prefix = which == 1 ? "mvRatio2" : which == 2 ? "mvRatioT" : "mvRatio";
    return QLatin1String(prefix) + QString::number(tiles) + QLatin1Char('_') + layout;
}
} // namespace

std::optional<double> SettingsStore::multiviewRatio(int tiles, const QString &layout,
                                                    int which) const
{
    // Ratios are stored as whole thousandths: 0.3334 is saved as 333 and read as 0.333. Anything
    // below one thousandth counts as unset, so a saved 0.0004, rounded to 0, comes back as
    // nullopt.
    const qint64 thousandths = _get<qint64>(ratioKey(tiles, layout, which), 0);
    return thousandths < 1 ? std::nullopt : std::optional<double>(double(thousandths) / 1000);
}

void SettingsStore::setMultiviewRatio(int tiles, const QString &layout, double ratio, int which)
{
    // Infinity and NaN have no integer form, so the cast below would be undefined; the stored
    // ratio is kept instead.
    if (!std::isfinite(ratio))
        return;
    // std::round rounds halves away from zero.
    _set(ratioKey(tiles, layout, which), qint64(std::round(ratio * 1000)));
}

// ---- television -----------------------------------------------------------

bool SettingsStore::autostartOnBoot() const { return _get(key("autostartOnBoot"), false); }
void SettingsStore::setAutostartOnBoot(bool on) { _set(key("autostartOnBoot"), on); }
bool SettingsStore::tvMiniPlayer() const { return _get(key("tvMini"), true); }
void SettingsStore::setTvMiniPlayer(bool on) { _set(key("tvMini"), on); }

// Only the listed sizes are accepted, after the fraction is cut: 33.9 reads as 33 and 50 as 50,
// but 45 falls back to 33. The setter does not check, so an unlisted size is stored but not
// returned.
int SettingsStore::tvMiniSize() const
{
    const int size = truncated(_num(key("tvMiniSize"), 33));
    static constexpr std::array<int, 5> kSizes{25, 33, 40, 50, 66};
    return std::find(kSizes.begin(), kSizes.end(), size) != kSizes.end() ? size : 33;
}
void SettingsStore::setTvMiniSize(int percent) { _set(key("tvMiniSize"), percent); }
bool SettingsStore::tvTimeShift() const { return _get(key("tvTimeShift"), true); }
void SettingsStore::setTvTimeShift(bool on) { _set(key("tvTimeShift"), on); }
bool SettingsStore::tvLiveCatchUpConfirm() const { return _get(key("tvLiveCatchUpAsk"), true); }
void SettingsStore::setTvLiveCatchUpConfirm(bool on) { _set(key("tvLiveCatchUpAsk"), on); }

int SettingsStore::tvBufferSeconds() const
{
    // Limited on reading, not on writing: a stored 0 gives 1 and 500 gives 120, which is also the
    // default.
    return std::clamp(truncated(_num(key("tvBufferSeconds"), 120)), 1, 120);
}
void SettingsStore::setTvBufferSeconds(int seconds) { _set(key("tvBufferSeconds"), seconds); }

bool SettingsStore::tvRecentAll(Section section) const
{
    return _get(QStringLiteral("tvRecentAll.") + sectionWord(section), false);
}
void SettingsStore::setTvRecentAll(Section section, bool on)
{
    _set(QStringLiteral("tvRecentAll.") + sectionWord(section), on);
}

std::optional<QString> SettingsStore::tvRecordTarget() const
{
    return _get<std::optional<QString>>(key("tvRecordTarget"), std::nullopt);
}
void SettingsStore::setTvRecordTarget(const std::optional<QString> &id)
{
    _set(key("tvRecordTarget"), id ? QCborValue(*id) : QCborValue(QCborValue::Null));
}
std::optional<QString> SettingsStore::tvDownloadTarget() const
{
    return _get<std::optional<QString>>(key("tvDownloadTarget"), std::nullopt);
}
void SettingsStore::setTvDownloadTarget(const std::optional<QString> &id)
{
    _set(key("tvDownloadTarget"), id ? QCborValue(*id) : QCborValue(QCborValue::Null));
}

QStringList SettingsStore::tvDiskWarned() const
{
    const QCborValue v = _file.data().value(key("tvDiskWarned"));
    QStringList ids;
    // An element that is not a string is kept as its encoded text, so it still takes up a place in
    // the list and is written back as a string.
    for (const QCborValue &element : v.toArray()) // not a list: empty
        ids.append(element.isString() ? element.toString()
                                      : QString::fromUtf8(JsonFile::encode(element)));
    return ids;
}

// Keeps a list without duplicates, in the order of the first warning. A disk already listed is not
// moved to the end, and nothing is saved for it.
void SettingsStore::tvDiskWarn(const QString &diskId)
{
    QStringList ids = tvDiskWarned();
    if (ids.contains(diskId))
        return;
    static constexpr qsizetype kMax = 20;
    // Makes room for one more by dropping the oldest: of 20 ids the last 19 stay, and the append
    // brings the list back to 20. A longer list from the file is cut to 19 in the same step.
    if (ids.size() >= kMax)
        ids = ids.mid(ids.size() - (kMax - 1));
    ids.append(diskId);
    _set(key("tvDiskWarned"), QCborArray::fromStringList(ids));
}

// An empty map still counts as a record; only null, a missing key or another kind gives nullopt.
std::optional<QCborMap> SettingsStore::tvDiskFormatting() const
{
    const QCborValue v = _file.data().value(key("tvDiskFormatting"));
    return v.isMap() ? std::optional<QCborMap>(v.toMap()) : std::nullopt;
}
void SettingsStore::setTvDiskFormatting(const std::optional<QCborMap> &record)
{
    _set(key("tvDiskFormatting"), record ? QCborValue(*record) : QCborValue(QCborValue::Null));
}

// ---- downloads ----------------------------------------------------------------

qint64 SettingsStore::offlineTermsAcceptedAt() const
{
    // Kept in 64 bits and not passed through toInt(), since milliseconds since the epoch far
    // exceed the int range. 0 means that no time is stored.
    return _get<qint64>(key("offlineTermsAt"), 0);
}
void SettingsStore::setOfflineTermsAcceptedAt(qint64 epochMs)
{
    _set(key("offlineTermsAt"), epochMs);
}

} // namespace zelvo
