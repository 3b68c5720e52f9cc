#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace zelvo {

// The download terms as the terms dialog shows them, and their acceptance
// ("offlineTermsAt" of the settings), stored only when the user accepts.
class OfflineTerms : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit OfflineTerms(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE static bool accepted();
    // Stores the local time of the acceptance.
    Q_INVOKABLE static void accept();
    // The terms' bullet lines in the view's language, with the retention set.
    Q_INVOKABLE static QString bullets();
    // Opens the terms-of-use page for the language in the browser.
    Q_INVOKABLE static void openFullTerms(const QString &languageCode);

    // How a page opens in the browser; tests record the addresses instead.
    static std::function<void(const QUrl &)> urlOpener;
};

} // namespace zelvo
