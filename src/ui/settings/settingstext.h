#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The language rules the settings rows need, for QML (singleton
// SettingsText), in the view's language.
class SettingsText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList langCodes READ langCodes CONSTANT)
public:
    using QObject::QObject;

    static QStringList langCodes();
    // Upper case by the language's rule: a Turkish "i" becomes "İ".
    Q_INVOKABLE static QString upper(const QString &text);
    Q_INVOKABLE static QString langName(const QString &code);
    // The stepper buttons' labels: "Increase: <title>", "Decrease: <title>".
    Q_INVOKABLE static QString increase(const QString &title);
    Q_INVOKABLE static QString decrease(const QString &title);
    // "<n> s" / "<n> sn".
    Q_INVOKABLE static QString seconds(int value);
    // The seconds dialog: the accepted number (-1 for none) and the hint.
    Q_INVOKABLE static int acceptedSeconds(const QString &text, int min);
    Q_INVOKABLE static QString secondsHint(int min);
};

} // namespace zelvo
