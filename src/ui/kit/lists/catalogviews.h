#pragma once

#include "state/accountissue.h"
#include "state/appstate.h"
#include "state/refreshoutcome.h"
#include "l10n/applocalizations.h"

#include <QCoroTask>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace zelvo {

// One notice line above a catalogue screen.
struct IssueBanner {
    enum class Kind { account, staleList };
    Kind kind = Kind::staleList;
    QString icon;
    QString title;   // empty for none
    QString message;
    QString tone;    // "bad" or "warn"

    bool operator==(const IssueBanner &) const = default;
};

// At most two banners, the account's problem first: none without an open
// account, the account banner only when asked for. staleReason is the
// sentence of the failed refresh while an older catalogue is shown.
QList<IssueBanner> catalogIssueBanners(bool accountOpen, const std::optional<AccountIssue> &issue,
                                       const std::optional<QString> &staleReason, bool showAccountIssue,
                                       const AppLocalizations &l);

// What the user is told when the saved accounts cannot be read from
// secure storage.
QString storageUnavailableText(const AppLocalizations &l);

// The message bar that ends a refresh the user started; none for an
// overtaken one.
struct RefreshToast {
    QString text;
    bool error = false;
    bool operator==(const RefreshToast &) const = default;
};
std::optional<RefreshToast> refreshToast(const RefreshOutcome &outcome, const AppLocalizations &l);

// The error page's title and message: the sentence of the last failed
// load, or a general one when there is none.
struct CatalogErrorTexts {
    QString title;
    QString message;
};
CatalogErrorTexts catalogErrorTexts(const AppLocalizations &l, const std::optional<QString> &lastError);

// The catalogue's state as the state views, banners and the refresh strip
// read it (QML singleton CatalogViews), and the refresh they start. Every
// text about a failed load is the state's own user sentence, never an
// error's text.
class CatalogViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "noAccount", "loading", "error", "empty", "ready" or "storageUnavailable".
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(bool hasAccount READ hasAccount NOTIFY stateChanged)
    // The catalogue is loading from the cache or refreshing.
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY stateChanged)
    Q_PROPERTY(QString errorTitle READ errorTitle NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(QString storageUnavailableMessage READ storageUnavailableMessage NOTIFY stateChanged)
    // Banner maps {kind, icon, title, message, tone}.
    Q_PROPERTY(QVariantList bannersWithAccountIssue READ bannersWithAccountIssue NOTIFY stateChanged)
    Q_PROPERTY(QVariantList bannersWithoutAccountIssue READ bannersWithoutAccountIssue NOTIFY stateChanged)
public:
    explicit CatalogViews(QObject *parent = nullptr);

    QString status() const;
    bool hasAccount() const;
    bool busy() const;
    QString loadingText() const;
    QString errorTitle() const;
    QString errorMessage() const;
    QString storageUnavailableMessage() const;
    QVariantList bannersWithAccountIssue() const { return _banners(true); }
    QVariantList bannersWithoutAccountIssue() const { return _banners(false); }

    // Why the refresh button cannot start a refresh now (no account, one
    // already running); empty when it can.
    Q_INVOKABLE QString refreshBlockedText() const;
    // The same for a retry, which only needs an account.
    Q_INVOKABLE QString retryBlockedText() const;
    // Refreshes and, while context is still shown, calls done(text,
    // isError) with the outcome's message bar; never for an overtaken
    // refresh.
    Q_INVOKABLE void refresh(QQuickItem *context, const QJSValue &done);
    // Reads the saved accounts again after secure storage failed; the
    // start-up opens one once they are read.
    Q_INVOKABLE void readAccountsAgain();

Q_SIGNALS:
    void stateChanged();

private:
    static QCoro::Task<void> _refresh(QPointer<AppState> state, QPointer<QQuickItem> context, QJSValue done);
    QVariantList _banners(bool showAccountIssue) const;

    QPointer<AppState> _state;
    L10nPtr _l10n;
};

} // namespace zelvo
