#pragma once

#include "l10n/applocalizations.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The desktop root view's catalogue as QML sees it: English or Turkish by
// the system locale, the catalogue's texts by getter name, and the
// English/Turkish pick of texts written at their place of use.
class L10n : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString localeName READ localeName CONSTANT)
    Q_PROPERTY(bool isTurkish READ isTurkish CONSTANT)
    Q_PROPERTY(QStringList supportedLocales READ supportedLocales CONSTANT)
public:
    explicit L10n(QObject *parent = nullptr);

    // The catalogue of the root view: the system locale through
    // resolveAppLocale and the catalogue's delegate.
    static L10nPtr active();

    QString localeName() const { return _l10n->localeName(); }
    bool isTurkish() const { return _l10n->isTurkish(); }
    static QStringList supportedLocales() { return {QStringLiteral("en"), QStringLiteral("tr")}; }

    Q_INVOKABLE QString text(const QString &key) const { return _l10n->text(QStringView(key)); }
    Q_INVOKABLE QString pick(const QString &english, const QString &turkish) const
    {
        return _l10n->pick(english, turkish);
    }

private:
    L10nPtr _l10n;
};

} // namespace zelvo
