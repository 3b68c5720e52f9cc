#pragma once

#include "ui/kit/theme/theme.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class AppLocalizations;

// The theme of content drawn on a title's artwork: the black theme with
// white text roles, whatever variant the user chose. One per density,
// built on first use and kept for the run.
const Theme &artworkTheme(bool compact);

// Five stars for a rating on the provider's 0..10 scale: "full", "half" or
// "empty" for each position; stars = rating / 2 clamped to 0..5.
QStringList starKinds(double rating);
// "3.5 out of 5 stars" / "5 üzerinden 3.5 yıldız".
QString starsLabel(const AppLocalizations &l, double rating);
// The texts of a metadata line: blank items are left out, the others kept
// as they are.
QStringList metaTexts(const QStringList &items);

// What the title pages' artwork head, rating and meta line ask of C++.
class TitleLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit TitleLook(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE static QString formatDuration(double seconds);
    Q_INVOKABLE static QStringList stars(double rating) { return starKinds(rating); }
    Q_INVOKABLE static QString starsLabel(double rating);
    Q_INVOKABLE static QStringList metaTexts(const QStringList &items) { return zelvo::metaTexts(items); }
    // The artwork theme's colours by palette role name (text, textMuted,
    // textFaint, star, scrim, accent, surface, ...).
    Q_INVOKABLE static QVariantMap artworkColours(bool compact);
    // The rating with one decimal, as pages show it beside the stars.
    Q_INVOKABLE static QString ratingText(double rating);
};

} // namespace zelvo
