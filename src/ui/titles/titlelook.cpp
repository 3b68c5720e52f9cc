/*
 * Turns a 0..10 rating into stars and texts, and supplies the black, white-lettered theme for
 * content on artwork. The free functions do the work; the TitleLook members pass calls from QML on
 * to them, adding the active language where a text needs one.
 */
#include "ui/titles/titlelook.h"

#include "data/formatting.h"
#include "ui/kit/l10n.h"

#include <QHash>
#include <algorithm>
#include <memory>

namespace zelvo {

namespace {

// 7 gives 3.5; 11 is held at 5 and a negative rating at 0.
double starsOf(double rating)
{
    return std::clamp(rating / 2, 0.0, 5.0);
}

} // namespace

const Theme &artworkTheme(bool compact)
{
    // Holds at most two themes. The shared pointers keep each theme at a fixed address when the
    // hash grows, so returned references stay valid.
    static QHash<bool, std::shared_ptr<const Theme>> _artworkThemes;
    if (const auto found = _artworkThemes.constFind(compact); found != _artworkThemes.cend())
        return **found;
    QColor muted(Qt::white), faint(Qt::white);
    muted.setAlphaF(0.86f);
    faint.setAlphaF(0.74f);
    const AppPalette palette = AppPalette::black().copyWith(Qt::white, muted, faint);
    auto theme = std::make_shared<const Theme>(AppThemeVariant::black, compact, false, palette);
    _artworkThemes.insert(compact, theme);
    return *theme;
}

QStringList starKinds(double rating)
{
    const double stars = starsOf(rating);
    QStringList kinds;
    // Halves are cut, not rounded: 7.8 gives 3.9, hence three full, one half, one empty.
    for (int i = 1; i <= 5; ++i) {
        if (stars >= i)
            kinds.append(QStringLiteral("full"));
        else if (stars >= i - 0.5)
            kinds.append(QStringLiteral("half"));
        else
            kinds.append(QStringLiteral("empty"));
    }
    return kinds;
}

QString starsLabel(const AppLocalizations &l, double rating)
{
    const QString value = QString::number(starsOf(rating), 'f', 1);
    return l.pick(value + QStringLiteral(" out of 5 stars"), QStringLiteral("5 üzerinden ") + value + QStringLiteral(" yıldız"));
}

QStringList metaTexts(const QStringList &items)
{
    QStringList texts;
    for (const QString &item : items) {
        if (!item.trimmed().isEmpty())
            texts.append(item);
    }
    return texts;
}

QString TitleLook::formatDuration(double seconds)
{
    // The qualifier is required; the bare name would find this member and recurse.
    return zelvo::formatDuration(seconds);
}

QString TitleLook::starsLabel(double rating)
{
    return zelvo::starsLabel(*L10n::active(), rating);
}

QVariantMap TitleLook::artworkColours(bool compact)
{
    const AppPalette &palette = artworkTheme(compact).palette();
    QVariantMap colours;
    // Names and colours share the role index, so their order must match.
    const auto &names = AppPalette::colourRoleNames();
    for (int role = 0; role < AppPalette::kColourRoles; ++role)
        colours.insert(QString::fromLatin1(names[role]), palette.colour(role));
    return colours;
}

QString TitleLook::ratingText(double rating)
{
    return QString::number(rating, 'f', 1) + QStringLiteral("/10");
}

} // namespace zelvo
