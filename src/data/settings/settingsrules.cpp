/*
 * Works out the texts and small value rules of the settings screens from the state passed in,
 * keeping none of its own. Texts are picked in English or Turkish through the localizations
 * object, and dates are formatted by the shared helpers. The seconds check and its hint share one
 * upper limit, so callers must give both the same minimum.
 */
#include "data/settings/settingsrules.h"

#include "data/formatting.h"
#include "l10n/applocalizations.h"

#include <QRegularExpression>
#include <cmath>

namespace zelvo {

// An open account takes precedence over anySaved and shows its own name; the add texts appear only
// when neither holds.
AccountRowTexts accountRowTexts(const std::optional<Profile> &open, bool anySaved, const AppLocalizations &l)
{
    const QString manage = l.pick(QStringLiteral("Switch, add, edit or remove IPTV accounts"),
                                  QStringLiteral("IPTV hesaplarını değiştirin, ekleyin, düzenleyin ya da kaldırın"));
    if (open)
        return {open->name(), manage, {}, false};
    if (anySaved)
        return {l.pick(QStringLiteral("IPTV Accounts"), QStringLiteral("IPTV Hesapları")), manage, {}, false};
    return {l.pick(QStringLiteral("Add IPTV Account"), QStringLiteral("IPTV Hesabı Ekle")),
            l.pick(QStringLiteral("Add the account your IPTV provider gave you"),
                   QStringLiteral("IPTV sağlayıcınızın verdiği hesabı ekleyin")),
            QStringLiteral("settingsAddAccount"), true};
}

// An empty catalog returns before its update time is read, so no date is shown for it.
QString refreshRowSubtitle(const Catalog &catalog, const AppLocalizations &l)
{
    if (catalog.isEmpty())
        return l.pick(QStringLiteral("No list"), QStringLiteral("Liste yok"));
    const QString counts = l.listCounts(catalog.channels.size(), catalog.movies.size(), catalog.series.size());
    return l.listLastUpdated(formatShortDateTime(l, catalog.updatedAt), counts);
}

const QStringList &langPickerCodes()
{
    // Built once on the first call, so the returned reference stays valid for later callers.
    static const QStringList codes{
        QStringLiteral("tr"), QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("es"),
        QStringLiteral("it"), QStringLiteral("pt"), QStringLiteral("ru"), QStringLiteral("ar"), QStringLiteral("nl"),
        QStringLiteral("pl"), QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("zh"), QStringLiteral("hi"),
        QStringLiteral("fa"), QStringLiteral("ku"), QStringLiteral("az"), QStringLiteral("el"), QStringLiteral("sv")};
    return codes;
}

QString themeVariantSubtitle(AppThemeVariant variant, const AppLocalizations &l)
{
    switch (variant) {
    case AppThemeVariant::black:
        return l.pick(QStringLiteral("True black, ideal for OLED screens"),
                      QStringLiteral("Tam siyah, OLED ekranlar için ideal"));
    case AppThemeVariant::dark:
        return l.pick(QStringLiteral("Soft dark gray, easier on the eyes in a lit room"),
                      QStringLiteral("Yumuşak koyu gri, aydınlık odada gözü daha az yorar"));
    // Light leaves the switch for the final return, which also gives a value outside the enum a
    // text.
    case AppThemeVariant::light:
        break;
    }
    return l.pick(QStringLiteral("Light background for daytime use"), QStringLiteral("Gündüz kullanımı için açık zemin"));
}

// Rounding to one decimal keeps repeated steps from gathering binary error: 1.1 plus 0.1 is stored
// as exactly the double 1.2. No limits are applied here.
double subtitleScaleStep(double scale, int direction)
{
    return std::round((scale + 0.1 * direction) * 10.0) / 10.0;
}

QString subtitleSizeText(double scale)
{
    // Rounds because 1.15 * 100 falls just below 115 in binary and truncation would show 114%.
    return QStringLiteral("%1%").arg(std::lround(scale * 100.0));
}

QString lastSyncText(const std::optional<QDateTime> &at, const QDateTime &now, const AppLocalizations &l)
{
    if (!at)
        return l.pick(QStringLiteral("Not synced yet"), QStringLiteral("Henüz eşitlenmedi"));
    const QDateTime local = at->toLocalTime();
    // Both times are made local before their dates are compared. The calendar day decides, not the
    // elapsed time: a sync at 23:50 viewed at 00:10 shows its date.
    const QString time = local.date() == now.toLocalTime().date() ? formatTime(l, local) : formatShortDateTime(l, local);
    return l.pick(QStringLiteral("Last synced: "), QStringLiteral("Son eşitleme: ")) + time;
}

QString defaultDestLabel(const DownloadDest &dest, const QList<QPair<QString, QString>> &destinations,
                         const AppLocalizations &l)
{
    const QString device = l.pick(QStringLiteral("This device"), QStringLiteral("Bu cihaz"));
    if (dest.serverId.isEmpty())
        return device;
    // A server id missing from destinations falls through to the device label, as an empty id
    // does.
    for (const auto &[id, name] : destinations) {
        if (id == dest.serverId)
            return dest.folder.isEmpty() ? name : name + QStringLiteral(" · ") + dest.folder;
    }
    return device;
}

// Out-of-range input is refused, not clamped. With min 5, " 30 " gives 30, while "4", "+30" and
// "0030" give nullopt. The three-character limit also keeps toInt from overflowing.
std::optional<int> acceptedSeconds(const QString &text, int min)
{
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]+\\z"));
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch() || trimmed.size() > 3)
        return std::nullopt;
    const int value = trimmed.toInt();
    if (value < min || value > kMaxSkipSeconds)
        return std::nullopt;
    return value;
}

QString secondsHint(int min, const AppLocalizations &l)
{
    return l.pick(QStringLiteral("%1 to %2 seconds"), QStringLiteral("%1 ile %2 saniye arası"))
        .arg(min)
        .arg(kMaxSkipSeconds);
}

} // namespace zelvo
