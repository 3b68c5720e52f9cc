/*
 * Filters settings down to the keys that may leave or enter a device with a handoff. A check takes
 * a value and returns the one to keep, possibly rewritten, or nothing to refuse it. checkFor finds
 * the check by the whole key first and by prefix second, in tables built on first use and not
 * changed afterwards. The export gathers values from the store and passes them through the same
 * filter, so the tables alone decide what is let through.
 */
#include "features/handoff/portablesettings.h"

#include "data/langinfo.h"
#include "data/settings/appearance.h"
#include "data/settings/settingsstore.h"
#include "data/settings/subtitlestyle.h"

#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <optional>

namespace zelvo {

namespace {

using SettingCheck = std::function<std::optional<QCborValue>(const QCborValue &)>;

// Matches are exact and case-sensitive. The list is moved into the closure, so it lives as long as
// the check does.
SettingCheck oneOf(QStringList allowed)
{
    return [allowed = std::move(allowed)](const QCborValue &value) -> std::optional<QCborValue> {
        if (value.isString() && allowed.contains(value.toString()))
            return value;
        return std::nullopt;
    };
}

// Nothing is converted: 0, 1 and "true" are refused.
std::optional<QCborValue> anyBool(const QCborValue &value)
{
    if (value.isBool())
        return value;
    return std::nullopt;
}

// Accepts 0 up to and including `most`; intUpTo(4) takes 0 to 4.
SettingCheck intUpTo(qint64 most)
{
    return [most](const QCborValue &value) -> std::optional<QCborValue> {
        // The type is tested first because toInteger() gives 0 for a string or a map, which would
        // pass the range test.
        if (value.isInteger() && value.toInteger() >= 0 && value.toInteger() <= most)
            return value;
        return std::nullopt;
    };
}

// A map is not refused for its members. What is kept is what SubtitleStyle writes after reading
// it, not the map that came in.
std::optional<QCborValue> styleCheck(const QCborValue &value)
{
    if (!value.isMap())
        return std::nullopt;
    return QCborValue(SubtitleStyle::fromJson(value.toMap()).toJson());
}

// LangPrefs reads and writes JSON objects, so the value goes from CBOR to JSON, through LangPrefs,
// and back to CBOR.
std::optional<QCborValue> langPrefsCheck(const QCborValue &value)
{
    if (!value.isMap())
        return std::nullopt;
    return QCborValue(QCborMap::fromJsonObject(LangPrefs::fromJson(value.toMap().toJsonObject()).toJson()));
}

std::optional<QCborValue> omdbCheck(const QCborValue &value)
{
    // \A and \z tie the pattern to the whole string, where $ would let a trailing newline pass. An
    // empty string passes too, which is why the export tests for one itself.
    static const QRegularExpression keyForm(QStringLiteral("\\A[A-Za-z0-9]{0,64}\\z"));
    if (value.isString() && keyForm.match(value.toString()).hasMatch())
        return value;
    return std::nullopt;
}

// A key listed neither here nor under a prefix is dropped. A new fixed setting needs an entry here
// and a line in exportPortableSettings to be sent.
const QHash<QString, SettingCheck> &fixedChecks()
{
    static const QHash<QString, SettingCheck> checks{
        {QStringLiteral("theme"), oneOf({QStringLiteral("black"), QStringLiteral("dark"), QStringLiteral("light")})},
        {QStringLiteral("backdrop"), oneOf({QStringLiteral("plain"), QStringLiteral("grain"), QStringLiteral("glow")})},
        {QStringLiteral("recordHistory"), anyBool},
        {QStringLiteral("showTitles"), anyBool},
        {QStringLiteral("autoRefresh"), anyBool},
        {QStringLiteral("autoPlayNext"), anyBool},
        {QStringLiteral("showHidden"), anyBool},
        {QStringLiteral("autoOnlineSubs"), anyBool},
        {QStringLiteral("onlineSubSource"),
         oneOf({QStringLiteral("all"), QStringLiteral("openSubtitles"), QStringLiteral("subsource")})},
        {QStringLiteral("mergeChannels"), anyBool},
        {QStringLiteral("syncHistory"), anyBool},
        {QStringLiteral("subEncoding"),
         oneOf({QStringLiteral("auto"), QStringLiteral("utf-8"), QStringLiteral("cp1254"), QStringLiteral("iso-8859-9"),
                QStringLiteral("cp1252"), QStringLiteral("iso-8859-1"), QStringLiteral("iso-8859-15"),
                QStringLiteral("cp1250"), QStringLiteral("iso-8859-2"), QStringLiteral("cp1251"),
                QStringLiteral("koi8-r"), QStringLiteral("cp1253"), QStringLiteral("iso-8859-7"),
                QStringLiteral("cp1255"), QStringLiteral("cp1256")})},
        {QStringLiteral("subtitleStyle"), styleCheck},
        {QStringLiteral("langPrefs"), langPrefsCheck},
        {QStringLiteral("omdbKey"), omdbCheck},
    };
    return checks;
}

// Tried in this order.
const QList<std::pair<QString, SettingCheck>> &prefixChecks()
{
    // No prefix here begins another, so at most one matches a key. If one ever did, the longer
    // would have to stand first, because checkFor stops at the first match.
    static const QList<std::pair<QString, SettingCheck>> checks{
        {QStringLiteral("sort_"), intUpTo(4)},
        {QStringLiteral("matchFilter_"), intUpTo(2)},
        {QStringLiteral("onlyMatch_"), anyBool},
    };
    return checks;
}

// Null means the key is not portable. Otherwise the pointer leads into one of the static tables,
// so it stays valid after the return.
const SettingCheck *checkFor(const QString &key)
{
    const auto fixed = fixedChecks().constFind(key);
    if (fixed != fixedChecks().cend())
        return &fixed.value();
    static const QRegularExpression section(QStringLiteral("\\A[a-z]{1,20}\\z"));
    for (const auto &[prefix, check] : prefixChecks()) {
        // The first matching prefix settles the answer. "sort_live" leaves "live" and gets its
        // check; "sort_" leaves nothing and "sort_Live2" has a capital and a digit, so both get
        // null.
        if (key.startsWith(prefix))
            return section.match(QStringView(key).mid(prefix.size())).hasMatch() ? &check : nullptr;
    }
    return nullptr;
}

} // namespace

// Refused members are left out without a report, and one bad value doesn't affect the others.
QCborMap portableSettings(const QCborValue &value)
{
    QCborMap kept;
    if (!value.isMap())
        return kept;
    const QCborMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // CBOR allows keys of other types, such as integers; these are skipped.
        if (!it.key().isString())
            continue;
        const QString key = it.key().toString();
        const SettingCheck *check = checkFor(key);
        if (!check)
            continue;
        // Stores the value the check returned, not the incoming one, because the map checks
        // rewrite theirs.
        if (std::optional<QCborValue> checked = (*check)(it.value()))
            kept.insert(key, *checked);
    }
    return kept;
}

QCborMap exportPortableSettings(const SettingsStore &store)
{
    QCborMap read;
    read.insert(QLatin1String("theme"), themeVariantName(store.themeVariant()));
    read.insert(QLatin1String("backdrop"), backdropName(store.backdrop()));
    read.insert(QLatin1String("recordHistory"), store.recordHistory());
    read.insert(QLatin1String("showTitles"), store.showPosterTitles());
    read.insert(QLatin1String("autoRefresh"), store.autoRefreshOnOpen());
    read.insert(QLatin1String("autoPlayNext"), store.autoPlayNext());
    read.insert(QLatin1String("showHidden"), store.showHiddenFiles());
    read.insert(QLatin1String("autoOnlineSubs"), store.autoOnlineSubtitles());
    read.insert(QLatin1String("onlineSubSource"), store.onlineSubtitleSource());
    read.insert(QLatin1String("mergeChannels"), store.mergeChannels());
    read.insert(QLatin1String("syncHistory"), store.syncHistory());
    read.insert(QLatin1String("subEncoding"), store.subtitleEncoding());
    read.insert(QLatin1String("subtitleStyle"), store.subtitleStyle().toJson());
    read.insert(QLatin1String("langPrefs"), QCborMap::fromJsonObject(store.langPrefs().toJson()));
    // The key lives in secure storage, not in the settings file.
    if (!store.omdbKey().isEmpty())
        read.insert(QLatin1String("omdbKey"), store.omdbKey());
    // Section words aren't known here, so prefixed keys are taken from the stored values instead
    // of through getters.
    const QCborMap raw = store.rawValues();
    for (auto it = raw.cbegin(); it != raw.cend(); ++it) {
        const QString key = it.key().toString();
        for (const auto &[prefix, check] : prefixChecks()) {
            // Only the prefix is compared at this point; the section word and the value are
            // checked by the filter at the end.
            if (key.startsWith(prefix)) {
                read.insert(key, it.value());
                break;
            }
        }
    }
    return portableSettings(read);
}

} // namespace zelvo
