/*
 * Turns a playback failure into the content of the error card and decides whether a film counts as
 * failed at all. errorCardContent() builds a map of title, body, icon and actions from the state
 * alone, and vodFailedFrom() is a pure test on the player's flags and position. Neither keeps
 * anything between calls.
 */
#include "ui/player/screen/errorcard.h"

#include "data/formatting.h"
#include "l10n/applocalizations.h"
#include "player/playqueue.h"
#include "ui/player/screen/playerscreenshared.h"

#include <QStringList>
#include <QVariantList>

namespace zelvo {

namespace {

QVariantMap cardAction(const QString &id, const QString &label, bool primary)
{
    // The primary button also takes the focus, so a card should have just one.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("label"), label},
            {QStringLiteral("primary"), primary},
            {QStringLiteral("autofocus"), primary}};
}

} // namespace

QVariantMap errorCardContent(const ErrorCardState &state, const AppLocalizations &l)
{
    const QString back = l.pick(QStringLiteral("Back"), QStringLiteral("Geri"));
    // Tested before failed, so the missing account is reported even when nothing was tried;
    // retrying cannot help, so back becomes the primary button.
    if (state.noAccount) {
        return {{QStringLiteral("title"), l.pick(QStringLiteral("No IPTV account yet"),
                                                 QStringLiteral("Henüz IPTV hesabı yok"))},
                {QStringLiteral("body"), l.pick(QStringLiteral("Add an IPTV account to play channels, movies and series."),
                                                QStringLiteral("Kanal, film ve dizi oynatmak için bir IPTV hesabı ekleyin."))},
                {QStringLiteral("icon"), QStringLiteral("person_add")},
                {QStringLiteral("actions"), QVariantList{cardAction(QStringLiteral("back"), back, true)}}};
    }
    // An empty map stands for no card.
    if (!state.failed)
        return {};
    QStringList parts;
    if (state.issue)
        parts << AccountIssueL10n(*state.issue).body(l);
    if (state.dropped)
        parts << l.pick(QStringLiteral("The connection dropped before the end."),
                        QStringLiteral("Bağlantı bitmeden koptu."));
    // A zero position leaves this sentence out, as a retry then starts at the beginning.
    if (state.retryFrom > 0)
        parts << l.pick(QStringLiteral("Try again continues from %1."),
                        QStringLiteral("Yeniden denerseniz %1 noktasından devam eder."))
                     .arg(formatDuration(state.retryFrom));
    const QString title = state.issue ? AccountIssueL10n(*state.issue).title(l)
                                      : l.pick(QStringLiteral("Couldn't open the stream"), QStringLiteral("Yayın açılamadı"));
    const QString icon = !state.issue                                  ? QStringLiteral("error_outline")
        : state.issue->kind == AccountIssueKind::expired ? QStringLiteral("event_busy")
                                                         : QStringLiteral("person_off");
    // The order of the buttons is fixed and only the middle ones vary. With an account issue and 3
    // variants the list is retry, editAccount, otherSource, back; with neither it is retry, back.
    QVariantList actions{cardAction(QStringLiteral("retry"), l.pick(QStringLiteral("Try again"), QStringLiteral("Tekrar dene")),
                                    true)};
    if (state.issue)
        actions << cardAction(QStringLiteral("editAccount"),
                              l.pick(QStringLiteral("Edit account"), QStringLiteral("Hesabı düzenle")), false);
    // A single variant leaves no other source to offer.
    if (state.variants >= 2)
        actions << cardAction(QStringLiteral("otherSource"),
                              l.pick(QStringLiteral("Other source"), QStringLiteral("Başka kaynak")), false);
    actions << cardAction(QStringLiteral("back"), back, false);
    return {{QStringLiteral("title"), title},
            {QStringLiteral("body"), parts.join(QLatin1Char(' '))},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("actions"), actions}};
}

bool vodFailedFrom(const VodFailState &state)
{
    // These two settle the matter whatever the player reports.
    if (state.dropped || state.openFailed)
        return true;
    // An error alone is not a failure while the picture still runs.
    if (!state.playerError || !state.hasPlayer || state.playing)
        return false;
    // An error before playback ever started means the film never opened.
    if (!state.started)
        return true;
    // A started film that has an error but has not completed is not counted as failed here.
    if (!state.completed)
        return false;
    // Completion with an error is judged by position: near enough to the end it passes as a normal
    // finish, otherwise the stream broke off early.
    return !vodReachedEnd(micro(state.position), micro(state.duration));
}

} // namespace zelvo
