/*
 * Keeps the form for the subtitle service credentials between the stored accounts and the QML
 * view. Constructing the page starts _fill(), which merges the stored values into the fields,
 * while open() pushes the view and waits for dismiss(). saveAndTest() waits for that merge, writes
 * the fields back, checks the services that are set up and publishes one line for each. changed()
 * serves both as the QML notification and as the wake-up for a waiting save. The coroutines hold
 * the page through a QPointer, because it can be deleted during any co_await.
 */
#include "ui/subtitles/subtitleservicespage.h"

#include "core/finishedanswer.h"
#include "core/waker.h"
#include "data/settings/settingsstore.h"
#include "features/subtitles/subtitleservices.h"
#include "features/subtitles/subtitlestatus.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/shell/navigation.h"

#include <QDesktopServices>
#include <QUrl>

namespace zelvo {

SubtitleServicesPage::SubtitleServicesPage(QObject *parent) : QObject(parent)
{
    AppState &state = AppState::instance();
    if (state.hasSettings())
        connect(&state.settings(), &SettingsStore::changed, this, &SubtitleServicesPage::settingsChanged);
    // Not awaited: the view can show and take typing before the stored values arrive.
    _fill(this);
}

QCoro::Task<void> SubtitleServicesPage::open(QPointer<QQuickItem> context)
{
    if (!context)
        co_return;
    // The context is the parent, so the page cannot outlive it even if the view never reports its
    // end.
    QPointer<SubtitleServicesPage> page = new SubtitleServicesPage(context);
    Navigation nav;
    QQuickItem *view = nav.push(context, QStringLiteral("SubtitleServicesScreen"), {{QStringLiteral("page"), QVariant::fromValue(page.data())}});
    if (!view) {
        delete page;
        co_return;
    }
    // The state goes with its view, after the view's closing transition.
    QObject::connect(view, &QObject::destroyed, page, &QObject::deleteLater);
    auto finishing = finishedAnswer(page, &SubtitleServicesPage::isFinished);
    co_await std::move(finishing);
}

QCoro::Task<void> SubtitleServicesPage::_fill(QPointer<SubtitleServicesPage> self)
{
    SubtitleAccounts &accounts = SubtitleServices::instance().accounts();
    auto loading = accounts.load();
    co_await loading;
    // After a dismissal _filled stays false, so a save still waiting for it ends when the page is
    // destroyed, without writing.
    if (!self || self->_finished)
        co_return;
    // The keyring may answer long after the page showed: the stored values
    // go only into the fields not typed in yet.
    const quint8 typed = self->_typed;
    // With the user and the own key typed, typed is 1 | 4 = 5. 5 & 2 and 5 & 8 are 0, so the
    // password and the SubSource key come from the store, and a value not stored there empties its
    // field.
    const auto take = [typed](Field field, QString &into, const std::optional<QString> &stored) {
        if (!(typed & field))
            into = stored.value_or(QString());
    };
    take(userField, self->_user, accounts.osUser);
    take(passwordField, self->_password, accounts.osPass);
    take(ownKeyField, self->_ownKey, accounts.osKey);
    take(subsourceField, self->_subsourceKey, accounts.subsourceKey);
    // Runs after the own key is merged: unless the user moved the switch, it is on exactly when
    // the field now holds a key, typed or stored.
    if (!(typed & ownKeyOnField))
        self->_ownKeyOn = !self->_ownKey.isEmpty();
    // Must be set before changed(), which wakes a waiting save that then reads this flag.
    self->_filled = true;
    Q_EMIT self->changed();
}

void SubtitleServicesPage::saveAndTest()
{
    if (_busy)
        return;
    _saveAndTest(this);
}

QCoro::Task<void> SubtitleServicesPage::_saveAndTest(QPointer<SubtitleServicesPage> self)
{
    // Set before the first suspension, so a second press finds _busy true and starts no second
    // save.
    self->_busy = true;
    self->_status.clear();
    Q_EMIT self->changed();
    // Saved before the stored values came, the fields not typed in would
    // blank them on the keyring: the save waits for them.
    while (self && !self->_filled) {
        // changed() also fires for each edit, so waking proves nothing by itself: the loop checks
        // _filled again and listens anew.
        Waker waker;
        waker.listen(self.data(), &SubtitleServicesPage::changed);
        // Without this a page deleted during the wait would leave the coroutine suspended. The
        // QPointer is already null when destroyed() is emitted, which ends the loop.
        waker.listen(self.data(), &QObject::destroyed);
        auto waiting = waker.wait(std::chrono::milliseconds(-1));
        co_await std::move(waiting);
    }
    if (!self)
        co_return;
    SubtitleServices &services = SubtitleServices::instance();
    SubtitleAccounts &accounts = services.accounts();
    // The fields are read only now, so edits made during the wait are saved too. With the switch
    // off no own key is passed, though its text stays in the field.
    auto saving = accounts.save(self->_ownKeyOn ? std::optional(self->_ownKey) : std::nullopt, self->_password, self->_user,
                                self->_subsourceKey);
    co_await saving;
    QStringList lines;
    const L10nPtr l10n = L10n::active();
    // The checks come after the save because they have to run with the credentials just entered.
    // They run one after the other, which fixes the order of the lines.
    if (!accounts.effectiveOpenSubtitlesKey().isEmpty()) {
        auto checking = services.openSubtitles().check();
        const std::optional<SubtitleServiceFailure> answer = co_await checking;
        lines.append(subtitleServiceStatus(*l10n, QStringLiteral("OpenSubtitles"), answer));
    } else if (!accounts.osUser.value_or(QString()).isEmpty() || !accounts.osPass.value_or(QString()).isEmpty()) {
        // A sign-in alone is not enough: OpenSubtitles answers only with a key.
        lines.append(subtitleServiceStatus(*l10n, QStringLiteral("OpenSubtitles"), SubtitleServiceFailure::notConfigured));
    }
    if (accounts.hasSubSource()) {
        auto checking = services.subsource().check();
        const std::optional<SubtitleServiceFailure> answer = co_await checking;
        lines.append(subtitleServiceStatus(*l10n, QStringLiteral("SubSource"), answer));
    }
    if (lines.isEmpty())
        lines.append(l10n->pick(QStringLiteral("Saved. No subtitle service is set up: enter an OpenSubtitles or "
                                               "SubSource API key."),
                                QStringLiteral("Kaydedildi. Hiçbir altyazı servisi ayarlı değil: bir OpenSubtitles ya "
                                               "da SubSource API anahtarı girin.")));
    // The credentials are saved by now, whether or not the page is still there. Only showing the
    // result needs it.
    if (!self || self->_finished)
        co_return;
    self->_busy = false;
    self->_status = lines;
    Q_EMIT self->changed();
}

bool SubtitleServicesPage::autoSearch() const
{
    AppState &state = AppState::instance();
    return state.hasSettings() ? state.settings().autoOnlineSubtitles() : true;
}

void SubtitleServicesPage::setAutoSearch(bool on)
{
    AppState &state = AppState::instance();
    if (state.hasSettings() && state.settings().autoOnlineSubtitles() != on)
        state.settings().setAutoOnlineSubtitles(on);
    // Emitted even when nothing was written: without settings autoSearch() still answers true, and
    // the signal makes a bound switch read that again.
    Q_EMIT settingsChanged();
}

QString SubtitleServicesPage::openSubtitlesSite()
{
    return SubtitleWebPages::openSubtitlesSite();
}

QString SubtitleServicesPage::subSourceSite()
{
    return SubtitleWebPages::subSourceSite();
}

void SubtitleServicesPage::openSignUp()
{
    QDesktopServices::openUrl(QUrl(SubtitleWebPages::openSubtitlesSignUp()));
}

void SubtitleServicesPage::openApiKeys()
{
    QDesktopServices::openUrl(QUrl(SubtitleWebPages::openSubtitlesConsumers()));
}

void SubtitleServicesPage::openSubSource()
{
    QDesktopServices::openUrl(QUrl(SubtitleWebPages::subSourceSite()));
}

void SubtitleServicesPage::dismiss()
{
    if (_finished)
        return;
    // Set before the signal so that a listener asking isFinished() gets true. The check above
    // keeps finished() to one emission.
    _finished = true;
    Q_EMIT finished();
}

} // namespace zelvo
