#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The interface's icons: one icon font that the application loads from its
// own resources (the Material icon set), and the names the views use, each
// bound to its code point in that font. Views draw an icon as the text
// glyph(name) in the font family.
class Icons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)
public:
    explicit Icons(QObject *parent = nullptr);

    // The icon font's family; the font is loaded on the first call.
    static QString fontFamily();
    // The code point of a name, 0 when the set has no such icon.
    static char32_t codePoint(const QString &name);
    static QStringList names();

    QString family() const { return fontFamily(); }
    // The one-character text that draws the icon; empty (and a warning
    // for a name that is not empty) when the set has no such icon.
    Q_INVOKABLE QString glyph(const QString &name) const;
};

} // namespace zelvo
