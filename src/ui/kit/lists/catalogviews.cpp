/*
 * Translates the catalogue's state into names, sentences and banner maps for QML. The free
 * functions hold the wording and the choice of case, and depend only on their arguments; the
 * CatalogViews methods feed them from the application state and the catalogue of texts fetched at
 * construction. Nothing is cached: a getter works out its value when read, and stateChanged tells
 * bindings to read again. A refresh runs as a coroutine that hands its result to a script
 * callback.
 */
#include "ui/kit/lists/catalogviews.h"

#include "l10n/applocalizations.h"
#include "ui/kit/l10n.h"

#include <QVariantMap>

namespace zelvo {

namespace {

QString noAccountText(const AppLocalizations &l)
{
    return l.pick(QStringLiteral("Add an IPTV account first."), QStringLiteral("Önce bir IPTV hesabı ekleyin."));
}

// QML compares these exact strings, so a changed spelling must be changed there as well. The
// switch has no default label, which lets compilers warn when a status is added without a name.
QString statusName(CatalogStatus status)
{
    switch (status) {
    case CatalogStatus::noAccount:
        return QStringLiteral("noAccount");
    case CatalogStatus::loading:
        return QStringLiteral("loading");
    case CatalogStatus::error:
        return QStringLiteral("error");
    case CatalogStatus::empty:
        return QStringLiteral("empty");
    case CatalogStatus::ready:
        return QStringLiteral("ready");
    case CatalogStatus::storageUnavailable:
        return QStringLiteral("storageUnavailable");
    }
    return QStringLiteral("noAccount");
}

} // namespace

QString storageUnavailableText(const AppLocalizations &l)
{
    return l.pick(QStringLiteral("Secure storage isn't available, so saved accounts and passwords can't be read. "
                                 "Nothing was changed: unlock the system keyring (or start its password service) "
                                 "and try again."),
                  QStringLiteral("Güvenli depolama kullanılamıyor, bu yüzden kayıtlı hesaplar ve parolalar "
                                 "okunamıyor. Hiçbir şey değiştirilmedi: sistem anahtarlığının kilidini açın (ya da "
                                 "parola hizmetini başlatın) ve yeniden deneyin."));
}

QList<IssueBanner> catalogIssueBanners(bool accountOpen, const std::optional<AccountIssue> &issue,
                                       const std::optional<QString> &staleReason, bool showAccountIssue,
                                       const AppLocalizations &l)
{
    QList<IssueBanner> banners;
    if (!accountOpen)
        return banners;
    // The two conditions are independent. With an expired account and a stale list the result is
    // the "bad" banner and then the "warn" one; with showAccountIssue false only the "warn" one
    // remains.
    if (showAccountIssue && issue) {
        const AccountIssueL10n texts(*issue);
        banners.append({IssueBanner::Kind::account,
                        issue->kind == AccountIssueKind::expired ? QStringLiteral("event_busy")
                                                                 : QStringLiteral("person_off"),
                        texts.title(l), texts.body(l), QStringLiteral("bad")});
    }
    if (staleReason) {
        banners.append({IssueBanner::Kind::staleList, QStringLiteral("cloud_off"), QString(),
                        l.pick(QStringLiteral("Showing the saved list. Couldn't update: "),
                               QStringLiteral("Kayıtlı liste gösteriliyor. Güncellenemedi: "))
                            + *staleReason,
                        QStringLiteral("warn")});
    }
    return banners;
}

CatalogErrorTexts catalogErrorTexts(const AppLocalizations &l, const std::optional<QString> &lastError)
{
    CatalogErrorTexts texts;
    texts.title = l.pick(QStringLiteral("Couldn't load the list"), QStringLiteral("Liste yüklenemedi"));
    // An empty sentence counts as none, so the error page is never left without a message. The
    // general Turkish message differs from the title, while the English one repeats it.
    texts.message = lastError && !lastError->isEmpty()
        ? *lastError
        : l.pick(QStringLiteral("Couldn't load the list"), QStringLiteral("Liste alınamadı"));
    return texts;
}

std::optional<RefreshToast> refreshToast(const RefreshOutcome &outcome, const AppLocalizations &l)
{
    switch (outcome.kind) {
    case RefreshOutcomeKind::ok:
        return RefreshToast{l.pick(QStringLiteral("List updated"), QStringLiteral("Liste güncellendi")), false};
    case RefreshOutcomeKind::noAccount:
        return RefreshToast{noAccountText(l), false};
    case RefreshOutcomeKind::failed:
        // A failure without a sentence of its own falls through to the general text; both are
        // marked as errors, unlike the missing account above.
        if (outcome.message && !outcome.message->isEmpty())
            return RefreshToast{*outcome.message, true};
        return RefreshToast{l.pick(QStringLiteral("Refresh failed"), QStringLiteral("Yenileme başarısız")), true};
    case RefreshOutcomeKind::superseded:
        return std::nullopt;
    }
    return std::nullopt;
}

CatalogViews::CatalogViews(QObject *parent)
    : QObject(parent)
    , _state(&AppState::instance())
    , _l10n(L10n::active())
{
    // All seven notifiers feed the single stateChanged, because the properties share it and
    // several read more than one part of the state. A getter that comes to depend on another
    // notifier needs that one listed here.
    for (auto signal : {&AppState::changed, &AppState::catalogChanged, &AppState::accountInfoChanged,
                        &AppState::loadPhaseChanged, &AppState::progressChanged, &AppState::catalogStatusChanged,
                        &AppState::accountsReadChanged})
        connect(_state, signal, this, &CatalogViews::stateChanged);
}

QString CatalogViews::status() const
{
    return _state ? statusName(_state->catalogStatus()) : statusName(CatalogStatus::noAccount);
}

bool CatalogViews::hasAccount() const
{
    // Also false once the state object is gone, so callers may use _state after a true result
    // without checking it again.
    return _state && _state->profile().has_value();
}

bool CatalogViews::busy() const
{
    if (!_state)
        return false;
    const LoadPhase phase = _state->loadPhase();
    return phase == LoadPhase::loadingCache || phase == LoadPhase::refreshing;
}

QString CatalogViews::loadingText() const
{
    // The most specific text wins: the state's own progress, then the opening of saved accounts
    // while none is open yet, then the general line.
    if (_state && !_state->progress().isEmpty())
        return _state->progress();
    if (_state && !_state->profile() && _state->accountsRead() == AppState::AccountsRead::reading)
        return _l10n->pick(QStringLiteral("Opening your saved accounts…"),
                           QStringLiteral("Kayıtlı hesaplarınız açılıyor…"));
    return _l10n->pick(QStringLiteral("Loading list"), QStringLiteral("Liste yükleniyor"));
}

QString CatalogViews::storageUnavailableMessage() const
{
    return storageUnavailableText(*_l10n);
}

void CatalogViews::readAccountsAgain()
{
    if (_state)
        _state->readAccounts();
}

QString CatalogViews::errorTitle() const
{
    // The title does not depend on the last error, so none is passed.
    return catalogErrorTexts(*_l10n, std::nullopt).title;
}

QString CatalogViews::errorMessage() const
{
    return catalogErrorTexts(*_l10n, _state ? _state->lastError() : std::nullopt).message;
}

QVariantList CatalogViews::_banners(bool showAccountIssue) const
{
    QVariantList list;
    if (!_state)
        return list;
    // hasAccount goes in as accountOpen, so without an account the list is empty even if the state
    // still holds an issue or a stale reason.
    const auto banners = catalogIssueBanners(hasAccount(), _state->accountIssue(), _state->staleListReason(),
                                             showAccountIssue, *_l10n);
    for (const IssueBanner &banner : banners) {
        list.append(QVariantMap{
            {QStringLiteral("kind"), banner.kind == IssueBanner::Kind::account ? QStringLiteral("account")
                                                                               : QStringLiteral("staleList")},
            {QStringLiteral("icon"), banner.icon},
            {QStringLiteral("title"), banner.title},
            {QStringLiteral("message"), banner.message},
            {QStringLiteral("tone"), banner.tone},
        });
    }
    return list;
}

QString CatalogViews::refreshBlockedText() const
{
    // This check must come first: it also covers a state that is gone, which the next line
    // dereferences.
    if (!hasAccount())
        return noAccountText(*_l10n);
    // Only a running refresh blocks. Loading from the cache makes busy true as well, yet leaves
    // the button usable.
    if (_state->loadPhase() == LoadPhase::refreshing)
        return _l10n->pick(QStringLiteral("The list is already refreshing…"),
                                    QStringLiteral("Liste zaten yenileniyor…"));
    return {};
}

QString CatalogViews::retryBlockedText() const
{
    return hasAccount() ? QString() : noAccountText(*_l10n);
}

void CatalogViews::refresh(QQuickItem *context, const QJSValue &done)
{
    _refresh(_state, context, done);
}

// Static and with parameters taken by value: they are copied into the coroutine's frame and
// outlive the caller's arguments across the wait, and no member of CatalogViews is touched after
// it. The QPointers turn null if their objects are destroyed meanwhile.
QCoro::Task<void> CatalogViews::_refresh(QPointer<AppState> state, QPointer<QQuickItem> context, QJSValue done)
{
    if (!state)
        co_return;
    QCoro::Task<RefreshOutcome> running = state->refresh();
    // Control returns to the caller here if the refresh has not finished, so the context must be
    // checked after this line and not before.
    const RefreshOutcome outcome = co_await running;
    // A page that went away meanwhile shows nothing.
    if (!context || !context->window())
        co_return;
    // The texts are fetched anew because a static function has no _l10n to read. An overtaken
    // refresh gives no toast, so done is not called.
    const std::optional<RefreshToast> toast = refreshToast(outcome, *L10n::active());
    if (toast && done.isCallable())
        done.call({QJSValue(toast->text), QJSValue(toast->error)});
}

} // namespace zelvo
