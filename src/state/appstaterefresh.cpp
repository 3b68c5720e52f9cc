// The catalogue refresh of AppState: sign-in, download, background build.

#include "state/appstate.h"

#include "data/catalog/catalogbuild.h"
#include "data/catalog/catalogsnapshot.h"
#include "data/friendlyerror.h"
#include "data/settings/settingsstore.h"
#include "l10n/applocalizations.h"

#include <QCoroFuture>
#include <QDir>
#include <QPointer>

namespace zelvo {

// Callers of the same opening share one future held in _refreshTask. While an account is still
// opening, the call waits for that opening and then starts over, which by then usually finds
// _source and _profile in place. With neither an account nor an opening there is nothing to fetch,
// and the outcome is noAccount.
QCoro::Task<RefreshOutcome> AppState::refresh()
{
    QPointer<AppState> self(this);
    if (_source && _profile) {
        // A refresh left from an earlier opening is not joined: with _refreshGen 3 and _generation
        // 4 a new one starts beside it, and the old one drops its results by itself.
        if (!_refreshTask || _refreshGen != _generation) {
            auto promise = std::make_shared<QPromise<RefreshOutcome>>();
            promise->start();
            const qint64 token = ++_refreshToken;
            _refreshTask = promise->future();
            _refreshGen = _generation;
            _runRefresh(promise, _source, *_profile, _generation, token);
        }
        // The local copy keeps the result reachable, because _runRefresh resets the member before
        // it finishes the promise.
        QFuture<RefreshOutcome> running = *_refreshTask;
        co_await running;
        co_return running.result();
    }
    if (_openingId && _openTask) {
        QFuture<void> opening = *_openTask;
        co_await opening;
        if (!self)
            co_return RefreshOutcome::superseded();
        RefreshOutcome outcome = co_await self->refresh();
        co_return outcome;
    }
    if (_loadPhase == LoadPhase::refreshing)
        _setLoadPhase(LoadPhase::idle);
    co_return RefreshOutcome::noAccount();
}

// Carries the outcome of _refresh into the shared promise. The token tells whether _refreshTask
// still belongs to this run: if run 1 ends after run 2 has started, 1 differs from 2 and the newer
// future stays. Everyone waiting on run 1 still gets its result, since the promise is finished in
// either case.
QCoro::Task<void> AppState::_runRefresh(std::shared_ptr<QPromise<RefreshOutcome>> promise,
                                        std::shared_ptr<IptvSource> source, Profile profile, qint64 g,
                                        qint64 token)
{
    QPointer<AppState> self(this);
    RefreshOutcome outcome = co_await _refresh(std::move(source), std::move(profile), g);
    if (self && self->_refreshToken == token)
        self->_refreshTask.reset();
    promise->addResult(outcome);
    promise->finish();
}

// Turns each failure into an outcome, so nothing is thrown to _runRefresh. The shared pointer
// keeps the source alive when a switch lets go of it during an await. The outcome starts as
// superseded, which is what remains when a generation check skips the later steps.
QCoro::Task<RefreshOutcome> AppState::_refresh(std::shared_ptr<IptvSource> source, Profile profile, qint64 g)
{
    QPointer<AppState> self(this);
    // Tests self first, because _current() reads a member and the object may be gone after an
    // await.
    auto current = [self, g] { return self && self->_current(g); };

    _setLoadPhase(LoadPhase::refreshing);
    _lastError.reset();
    const L10nPtr l = deviceL10n();
    const QString folder = _catalogDir(profile.id());

    RefreshOutcome outcome = RefreshOutcome::superseded();
    std::exception_ptr error;
    try {
        _setProgress(l->pick(QStringLiteral("Verifying account"), QStringLiteral("Hesap doğrulanıyor")));
        AccountInfo info = co_await source->login();
        // Stored before the download starts, so fresh account details are kept even when the lists
        // then fail.
        if (current()) {
            _setAccountInfo(info);
            _saveAccount(profile.id(), info);
        }
        if (current()) {
            _setProgress(l->pick(QStringLiteral("Downloading list"), QStringLiteral("Liste indiriliyor")));
            IptvSource::StaleTest stale = [current] { return !current(); };
            // The source may report after a switch; the check keeps such a text from replacing the
            // progress of the newer opening.
            IptvSource::ProgressReport report = [self, current](const QString &text) {
                if (current())
                    self->_setProgress(text);
            };
            QCoro::Task<qint64> download = source->downloadLists(folder, stale, report);
            co_await download;
        }
        CatalogPtr built;
        if (current()) {
            _setProgress(l->pick(QStringLiteral("Preparing"), QStringLiteral("Hazırlanıyor")));
            built = co_await _build(folder);
        }
        if (current()) {
            const int count = int(built->channels.size() + built->movies.size() + built->series.size());
            _setCatalog(built);
            _setLoadPhase(LoadPhase::idle);
            if (onCatalogLoaded)
                onCatalogLoaded(profile.id(), count);
            outcome = RefreshOutcome::ok();
        }
    } catch (...) {
        error = std::current_exception();
    }

    // An error of an overtaken refresh ends here unreported: the outcome stays superseded, and
    // neither the hook nor _lastError sees it.
    if (error && current()) {
        if (onCatalogLoaded)
            onCatalogLoaded(profile.id(), std::nullopt);
        const QString sentence = friendlyError(error, *l);
        _lastError = sentence;
        _setLoadPhase(LoadPhase::error);
        if (!isExpectedNetworkError(error))
            _capture(error);
        _notify();
        outcome = RefreshOutcome::failed(sentence);
    }
    // An overtaken refresh leaves the newer account's phase and text alone.
    if (current()) {
        _setProgress({});
        // Leaves the error phase set above in place.
        if (_loadPhase == LoadPhase::refreshing)
            _setLoadPhase(LoadPhase::idle);
    }
    co_return outcome;
}

// Loads until the settings read before the load equal those after it. If merging is on at the
// start and switched off during the load, that catalogue is dropped and the next pass loads with
// merge false. A read passed in as ahead serves the first pass only, as std::exchange empties it.
// Without settings the first result is returned.
QCoro::Task<CatalogPtr> AppState::_build(QString folder, std::optional<QFuture<CatalogPtr>> ahead)
{
    QPointer<AppState> self(this);
    bool merge = _settings ? _settings->mergeChannels() : true;
    bool showAdult = _settings ? _settings->showAdult() : false;
    for (;;) {
        // unchanged lists are read from the folder's catalogue snapshot
        QFuture<CatalogPtr> building = ahead ? *std::exchange(ahead, std::nullopt)
                                             : loadCatalogFromDirAsync(folder, merge, showAdult);
        CatalogPtr catalog = co_await building;
        if (!self || !self->_settings)
            co_return catalog;
        const bool mergeNow = self->_settings->mergeChannels();
        const bool showAdultNow = self->_settings->showAdult();
        if (mergeNow == merge && showAdultNow == showAdult)
            co_return catalog;
        // Built under settings that changed meanwhile: thrown away.
        merge = mergeNow;
        showAdult = showAdultNow;
    }
}

// Does nothing during a refresh, whose own _build picks up changed settings.
QCoro::Task<void> AppState::rebuildFromCache()
{
    if (!_profile || _loadPhase == LoadPhase::refreshing)
        co_return;
    QPointer<AppState> self(this);
    const qint64 g = _generation;
    // Remembered so that a rebuild does not hide an earlier failure: an error phase comes back as
    // error.
    const LoadPhase before = _loadPhase;
    _setLoadPhase(LoadPhase::loadingCache);
    std::exception_ptr error;
    try {
        CatalogPtr built = co_await _build(_catalogDir(_profile->id()));
        if (self && self->_current(g))
            self->_setCatalog(std::move(built));
    } catch (...) {
        error = std::current_exception();
    }
    // A refresh that began meanwhile has set its own phase, which must not be overwritten.
    if (self && self->_current(g) && self->_loadPhase == LoadPhase::loadingCache)
        self->_setLoadPhase(before);
    // Rethrown only after the phase is restored, and also when the opening was overtaken.
    if (error)
        std::rethrow_exception(error);
}

} // namespace zelvo
