#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The television's text styles (QML singleton TvType), by name: "display",
// "titleLg", "title", "titleSm", "headline", "heading", "lead", "body",
// "label", "muted", "secondary", "caption". Sizes are design pixels; an
// unknown name reads as "body". TvText draws them.
class TvType : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    struct Style {
        int size;
        int weight;    // QFont::Weight
        bool muted;    // the muted text role, else the text role
        qreal lineHeight; // a factor of the font's; 1 is its own
    };
    static Style style(const QString &name);

    Q_INVOKABLE static int size(const QString &name) { return style(name).size; }
    Q_INVOKABLE static int weight(const QString &name) { return style(name).weight; }
    Q_INVOKABLE static bool muted(const QString &name) { return style(name).muted; }
    Q_INVOKABLE static qreal lineHeight(const QString &name) { return style(name).lineHeight; }
};

// The margins a full page keeps from the screen's edges (QML singleton
// TvSafeArea), in design pixels.
class TvSafeArea : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int left READ horizontal CONSTANT)
    Q_PROPERTY(int right READ horizontal CONSTANT)
    Q_PROPERTY(int top READ vertical CONSTANT)
    Q_PROPERTY(int bottom READ vertical CONSTANT)
public:
    using QObject::QObject;

    static constexpr int kHorizontal = 64;
    static constexpr int kVertical = 36;
    static constexpr int kPanelInner = 24;

    static int horizontal() { return kHorizontal; }
    static int vertical() { return kVertical; }
    // A side panel's insets ({left, top, right, bottom}): the side at the
    // screen's edge keeps the safe margin, the inner side 24; left: docked
    // at the left edge.
    Q_INVOKABLE static QVariantMap panelPadding(bool left);
};

} // namespace zelvo
