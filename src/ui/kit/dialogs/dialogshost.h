#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// What the shared dialogs, the message bar and the keyboard dismisser need
// from outside QML: the layer of a window that popups and the message bar
// go into, the keyboard focus in text fields, what a tap or a drag lands
// on, and the scheme's error tones that the palette has no role for.
class DialogsHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit DialogsHost(QObject *parent = nullptr);

    // The root item of anchor's window; null when the anchor has no window.
    Q_INVOKABLE static QQuickItem *layerFor(QQuickItem *anchor);

    // Closes every popup open in anchor's window (dialogs, sheets, menus);
    // each answers as if it was cancelled. For the adult gate: what the
    // application showed in popups must not stay above it.
    Q_INVOKABLE static int closePopups(QQuickItem *anchor);

    // Whether item lies inside an editable (not read-only) text field.
    Q_INVOKABLE static bool isEditable(QQuickItem *item);
    // Takes the keyboard focus away from focus when it lies inside an
    // editable text field; true when it did.
    Q_INVOKABLE static bool clearTextFocus(QQuickItem *focus);
    // The same for the application's focus object, from anywhere (every
    // navigation step first puts the keyboard away).
    Q_INVOKABLE static void hideKeyboard();

    // Whether a tap at (x, y) of root falls on a control that takes it
    // itself (a button, a text field, a mouse area, a tap handler, ...).
    Q_INVOKABLE static bool claimsTap(QQuickItem *root, qreal x, qreal y);
    // The scrollable views under (x, y) of root, innermost first.
    Q_INVOKABLE static QList<QObject *> scrollablesAt(QQuickItem *root, qreal x, qreal y);

    // A colour of the toolkit scheme of a theme variant: "error", "onError",
    // "errorContainer" or "onErrorContainer".
    Q_INVOKABLE static QColor schemeColour(const QString &variant, const QString &role);

    // The editable text field that holds item (item itself, or an
    // ancestor), if any.
    static QQuickItem *textFieldAround(QQuickItem *item);

    // The innermost visible item under a point of root (root itself when
    // no child is there).
    static QQuickItem *deepestAt(QQuickItem *root, QPointF at);
};

} // namespace zelvo
