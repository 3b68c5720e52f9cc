#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace zelvo {

class AppLocalizations;

// The rules of the item cards that a test can hold to numbers: where a
// channel's logo and its qualities badge go, the height of the name strip,
// and the texts a card shows and announces.

// The logo's box inside a logo area of that size. With the badge the
// centred box wins unless one beside or below the badge is more than
// about 18 % larger; an area too small for any box gives the empty
// rectangle at (6, 6).
QRectF channelLogoBox(QSizeF area, bool badge);
// The qualities badge: 28 × 16, 3 px from the top and right edges.
QRectF channelBadgeRect(QSizeF area);
// Two lines of the 11 px name at the given text scale, rounded up, so
// every channel card of a grid has the same strip.
int channelNameHeight(double textScale);

// The name without a leading country or group tag ("TR: ", "[UK] - ");
// the full name when nothing would be left.
QString channelDisplayName(const QString &name);
// Up to two letters for a channel without a logo, taken from the shown
// name so that a bracketed tag gives no letters of its own.
QString channelInitials(const QString &name, const AppLocalizations &l);
// "3 qualities" / "3 kalite seçeneği"; empty for one variant or none.
QString channelQualitiesText(int variants, const AppLocalizations &l);
// What accessibility hears for a channel card.
QString channelCardLabel(const QString &name, int variants, const AppLocalizations &l);
// What accessibility hears for a poster card: the title (with its year),
// the caller's subtitle and the watched label, those that exist.
QString posterCardLabel(const QString &title, std::optional<int> year, const QString &subtitle,
                        const QString &markLabel);

} // namespace zelvo
