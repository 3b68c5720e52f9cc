pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit
import Zelvo.Playback
import Zelvo.Shell

// Opens the targets of tapped notifications: an item (a series or a live
// channel) or the device list, switching the IPTV account first, after a
// question, when the notification belongs to another one.
//
// Re-entry is kept out by flags: offering while the question is open,
// opening while players close for an item; switchedTo keeps the question
// from coming twice while the chosen account loads.
Item {
    id: notes

    required property Item shell
    property bool mounted: true
    property string switchedTo
    property bool offering: false
    property bool opening: false

    function _toast(english: string, turkish: string) {
        AppDialogs.toast(notes.shell, L10n.pick(english, turkish), true);
    }

    // The item of the pending target, once its account is open and its
    // catalogue can tell.
    function openPending() {
        if (!notes.mounted || notes.offering || notes.opening || targets.gateRaised)
            return;
        const target = targets.pendingOpen;
        if (!target)
            return;
        if (target.profileId !== undefined && target.profileId !== targets.openAccountId) {
            if (notes.switchedTo === target.profileId)
                return;
            notes._offerSwitch(target.profileId, function (switched) {
                if (!switched)
                    targets.clearPendingOpen(target.serial);
                else
                    Qt.callLater(notes.openPending);
            });
            return;
        }
        notes.switchedTo = "";
        const found = targets.resolvePending();
        if (found.ready) {
            if (found.key !== "" || found.missing)
                targets.clearPendingOpen(target.serial);
            if (found.key === "") {
                notes._toast("The item in this notification is no longer in your list.",
                             "Bu bildirimdeki içerik artık listenizde yok.");
                return;
            }
            notes.opening = true;
            notes._leaveForNotification(found.kind === "live", function () {
                notes.opening = false;
                if (notes.mounted)
                    Nav.openItem(notes.shell, found.key);
            }, function () {
                notes.opening = false;
            });
            return;
        }
        if (targets.catalogLoading)
            return;
        targets.clearPendingOpen(target.serial);
        notes._toast("Couldn't open the notification because the list isn't available.",
                     "Liste kullanılamadığı için bildirim açılamadı.");
    }

    // "devices" or "devices@<account id>": the device list.
    function openPendingScreen() {
        if (!notes.mounted || notes.offering || targets.gateRaised)
            return;
        const value = targets.pendingScreen;
        if (value === "" || !value.startsWith("devices"))
            return;
        targets.clearPendingScreen();
        const at = value.indexOf("@");
        const account = at >= 0 ? value.substring(at + 1) : "";
        const show = function () {
            notes._leaveForNotification(false, function () {
                if (notes.mounted)
                    Nav.push(notes.shell, "DevicesScreen", {});
            });
        };
        if (account === "" || account === targets.openAccountId) {
            show();
            return;
        }
        notes._offerSwitch(account, function (switched) {
            if (!switched)
                return;
            notes.switchedTo = "";
            show();
        });
    }

    function _offerSwitch(account: string, done) {
        const name = Nav.accountName(account);
        if (name === undefined) {
            notes._toast("The IPTV account of this notification has been removed.",
                         "Bu bildirimin ait olduğu IPTV hesabı silinmiş.");
            done(false);
            return;
        }
        notes.offering = true;
        AppDialogs.confirm(notes.shell, L10n.pick("Switch IPTV account?", "IPTV hesabı değiştirilsin mi?"),
                           L10n.pick("This notification belongs to the IPTV account “" + name
                                     + "”. Switch to that account to open it.",
                                     "Bu bildirim “" + name + "” IPTV hesabına ait. Açmak için bu hesaba geçin."),
                           L10n.pick("Switch account", "Hesaba geç"), L10n.pick("Cancel", "Vazgeç"), false,
                           function (yes) {
            notes.offering = false;
            if (!yes || !notes.mounted) {
                done(false);
                return;
            }
            notes.switchedTo = account;
            notes._leaveForNotification(false, function () {
                if (!notes.mounted) {
                    done(false);
                    return;
                }
                Nav.openAccount(account, function () { done(notes.mounted); });
            });
        });
    }

    // Closes the popups over the pages and, unless the players may stay,
    // every open player; then next(). failed() when a step throws.
    function _leaveForNotification(keepPlayers: bool, next, failed) {
        if (!notes.mounted)
            return;
        const guarded = function (step) {
            try {
                step();
            } catch (error) {
                if (failed)
                    failed();
                throw error;
            }
        };
        guarded(function () {
            Nav.closePopups(notes.shell);
            if (keepPlayers)
                next();
            else
                Playbacks.closeAll(function () { guarded(next); });
        });
    }

    ShellNavTargets {
        id: targets
        onPendingOpenChanged: notes.openPending()
        onCatalogChanged: notes.openPending()
        onCatalogStatusChanged: notes.openPending()
        onPendingScreenChanged: notes.openPendingScreen()
        onAdultChanged: {
            if (targets.gateRaised)
                return;
            notes.openPending();
            notes.openPendingScreen();
        }
    }

    // A notification that launched the application opens once the first
    // frame is up.
    Component.onCompleted: Qt.callLater(function () {
        notes.openPending();
        notes.openPendingScreen();
    })
    Component.onDestruction: notes.mounted = false
}
