#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace zelvo {

// The control files' way to the application's palette and theme. They must
// not import the application module: its singletons use the controls, and
// the style importing them back would make the engine load both in a
// cycle. The application installs the sources once (prepareQmlEngine);
// `palette` is its engine's AppPalette, `theme` its AppTheme.
class StyleTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject *palette READ palette CONSTANT)
    Q_PROPERTY(QObject *theme READ theme CONSTANT)
public:
    using Source = QObject *(*)(QQmlEngine *engine);

    static void setSources(Source palette, Source theme);
    static StyleTheme *create(QQmlEngine *qml, QJSEngine *js);

    QObject *palette() const { return _palette; }
    QObject *theme() const { return _theme; }

private:
    StyleTheme(QObject *palette, QObject *theme);

    QPointer<QObject> _palette;
    QPointer<QObject> _theme;
};

} // namespace zelvo
