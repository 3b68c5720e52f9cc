pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Adult
import Zelvo.Settings
import Zelvo.Shell

// The adult content section of the settings page. Every change passes the
// settings PIN check first (at once without a PIN); a check that fails or
// is cancelled changes nothing, and every switch shows the stored value.
Column {
    id: section

    // The settings page, for dialogs and messages.
    required property Item view

    readonly property string _prompt: L10n.pick("Enter the PIN for the adult content settings.",
                                                "Yetişkin içerik ayarları için PIN'i girin.")

    function _shown() {
        return Nav.isMounted(section.view);
    }

    // done(passed) after the settings PIN check.
    function _check(unlock, done) {
        AdultPin.askAdultPin(section.view, section._prompt, unlock, done);
    }

    function setShowAdult(on) {
        section._check(on, passed => {
            if (!passed || !section._shown())
                return;
            const offer = on && !adult.hasPin;
            adult.setShowAdult(on, null);
            if (offer)
                section.offerAdultPin();
        });
    }

    function setHideAdultWatched(on) {
        section._check(false, passed => {
            if (passed && section._shown())
                adult.setHideAdultWatched(on);
        });
    }

    function setPinAtLaunch(on) {
        section._check(false, passed => {
            if (passed)
                adult.setPinAtLaunch(on);
        });
    }

    function setAdultPin() {
        AdultPin.askNewAdultPin(section.view, pin => {
            if (!pin || !section._shown())
                return;
            adult.setPin(pin, stored => {
                if (stored && section._shown())
                    AppDialogs.toast(section.view, L10n.pick("PIN saved", "PIN kaydedildi"), false);
            });
        });
    }

    function changeAdultPin() {
        section._check(false, passed => {
            if (passed && section._shown())
                section.setAdultPin();
        });
    }

    function removeAdultPin() {
        section._check(false, passed => {
            if (!passed)
                return;
            adult.removePin(removed => {
                if (removed && section._shown())
                    AppDialogs.toast(section.view, L10n.pick("PIN removed", "PIN kaldırıldı"), false);
            });
        });
    }

    function offerAdultPin() {
        const layer = DialogsHost.layerFor(section.view);
        if (!layer)
            return;
        const dialog = offer.createObject(layer, { parent: layer }) as AdultPinOfferDialog;
        dialog.answered.connect(yes => {
            dialog.destroy();
            if (yes && section._shown())
                section.setAdultPin();
        });
        dialog.open();
    }

    AdultSettings {
        id: adult
    }

    Component {
        id: offer
        AdultPinOfferDialog {}
    }

    Header {
        width: section.width
        title: L10n.text("settingsSectionAdult")
    }
    SettingsRow {
        objectName: "settingsShowAdult"
        width: section.width
        shape: "switch"
        title: L10n.text("adultShow")
        subtitle: L10n.text("adultShowSub")
        glyph: "person_off"
        checked: adult.showAdult
        onToggled: on => section.setShowAdult(on)
    }
    SettingsRow {
        objectName: "settingsHideAdultWatched"
        width: section.width
        shape: "switch"
        title: L10n.text("hideAdultWatched")
        subtitle: L10n.text("hideAdultWatchedSub")
        glyph: "filter_off"
        checked: adult.hideAdultWatched
        onToggled: on => section.setHideAdultWatched(on)
    }
    SettingsRow {
        objectName: "settingsAdultPinAtLaunch"
        width: section.width
        shape: "switch"
        title: L10n.text("adultPinAtLaunch")
        subtitle: adult.hasPin ? L10n.text("adultPinAtLaunchSub") : L10n.text("adultPinAtLaunchNeedsPin")
        glyph: "manage_accounts"
        switchable: adult.hasPin
        checked: adult.pinAtLaunch
        onToggled: on => section.setPinAtLaunch(on)
    }
    SettingsRow {
        objectName: "settingsAdultPinSet"
        visible: !adult.hasPin
        width: section.width
        shape: "action"
        title: L10n.text("adultPinSet")
        subtitle: L10n.text("adultPinSetSub")
        glyph: "add"
        onActivated: section.setAdultPin()
    }
    SettingsRow {
        objectName: "settingsAdultPinChange"
        visible: adult.hasPin
        width: section.width
        shape: "action"
        title: L10n.text("adultPinChange")
        subtitle: L10n.text("adultPinOnSub")
        glyph: "refresh"
        onActivated: section.changeAdultPin()
    }
    SettingsRow {
        objectName: "settingsAdultPinRemove"
        visible: adult.hasPin
        width: section.width
        shape: "action"
        title: L10n.text("adultPinRemove")
        glyph: "remove"
        onActivated: section.removeAdultPin()
    }
}
