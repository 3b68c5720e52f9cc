#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// A hint text cut at its arrow characters (◄ ◀ ► ▶ ▲ ▼), which are drawn
// as icons: text pieces and arrows in order, no empty piece.
struct TvHintSpan {
    QString text; // the piece, or the arrow character itself
    QString icon; // the arrow's icon name; empty for a text piece

    bool isArrow() const { return !icon.isEmpty(); }
    bool operator==(const TvHintSpan &other) const = default;
};

QList<TvHintSpan> tvHintSpans(const QString &text);
// The icon of an arrow character cluster; empty for any other.
QString tvArrowIcon(const QString &cluster);

// The same for QML (singleton TvHints): spans as {text, icon} maps.
class TvHints : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QVariantList spans(const QString &text);
    Q_INVOKABLE static bool hasArrows(const QString &text);
    // The arrow box's width for a glyph of this size: narrower for left and
    // right (0.55) than for up and down (0.95).
    Q_INVOKABLE static qreal arrowWidth(const QString &icon, qreal size);
};

} // namespace zelvo
