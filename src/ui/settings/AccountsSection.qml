pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Settings
import Zelvo.Shell

// The IPTV accounts section of the settings page: the account row in its
// three forms, getting accounts from another device, the refresh row
// while an account is open, the catalogue switches and the device list.
Column {
    id: section

    required property SettingsScreenState state
    // The settings page, for navigation and dialogs.
    required property Item view

    // The empty account form; a saved account is opened and Home shown.
    function openAddIptvAccount() {
        const form = Nav.push(section.view, "ProfileEditScreen", { profile: null });
        if (!form)
            return;
        form.returned.connect(saved => {
            if (!saved || !Nav.isMounted(section.view))
                return;
            Nav.openAccount(saved, opened => {
                if (!opened || !Nav.isMounted(section.view))
                    return;
                Nav.navigatorOf(section.view).pop(null);
                ShellNav.tab = 0;
            });
        });
    }

    CatalogRefresh {
        id: refresher
        view: section.view
    }

    Header {
        width: section.width
        title: L10n.pick("IPTV Accounts", "IPTV Hesapları")
    }
    SettingsRow {
        objectName: section.state.accountKey !== "" ? section.state.accountKey : "settingsAccount"
        width: section.width
        title: section.state.accountTitle
        subtitle: section.state.accountSubtitle
        glyph: section.state.accountAdds ? "add" : "manage_accounts"
        iconColor: section.state.accountAdds ? AppPalette.accent : AppPalette.textMuted
        onActivated: {
            if (section.state.accountAdds)
                section.openAddIptvAccount();
            else
                Nav.push(section.view, "ProfilesScreen", {});
        }
    }
    SettingsRow {
        objectName: "settingsSendToTv"
        width: section.width
        title: L10n.pick("Send to a TV or another device", "TV'ye / başka cihaza aktar")
        subtitle: L10n.pick("Scan the QR code on the TV: your accounts and settings go there",
                            "TV'deki QR kodu okutun; hesaplarınız ve ayarlarınız oraya gelir")
        glyph: "qr_code"
        onActivated: Nav.push(section.view, "SendToTvScreen", { target: null })
    }
    SettingsRow {
        objectName: "settingsReceive"
        width: section.width
        title: L10n.pick("Get from another device", "Başka bir cihazdan al")
        subtitle: L10n.pick("Shows a QR code for the phone that has your accounts",
                            "Hesaplarınızın olduğu telefonla okutmak için bir QR kod gösterir")
        glyph: "qr_code"
        onActivated: Nav.openReceiveFromPhone(section.view)
    }
    SettingsRow {
        objectName: "settingsRefresh"
        visible: section.state.accountOpen
        width: section.width
        shape: "action"
        title: L10n.text("refreshNow")
        subtitle: section.state.refreshSubtitle
        glyph: "refresh"
        onActivated: refresher.refreshWithConfirm()
    }
    SettingsRow {
        objectName: "settingsMergeChannels"
        width: section.width
        shape: "switch"
        title: L10n.text("mergeChannels")
        subtitle: L10n.text("mergeChannelsSubtitle")
        glyph: "layers"
        checked: section.state.mergeChannels
        onToggled: on => section.state.setMergeChannels(on)
    }
    SettingsRow {
        objectName: "settingsAutoRefresh"
        width: section.width
        shape: "switch"
        title: L10n.text("autoRefreshOnOpen")
        subtitle: L10n.text("autoRefreshOnOpenSubtitle")
        glyph: "timelapse"
        checked: section.state.autoRefresh
        onToggled: on => section.state.setAutoRefresh(on)
    }
    SettingsRow {
        objectName: "settingsDevices"
        width: section.width
        title: L10n.text("devicesTitle")
        subtitle: L10n.text("devicesSubtitle")
        glyph: "live_tv"
        badge: section.state.alertCount
        onActivated: Nav.push(section.view, "DevicesScreen", {})
    }
    DeviceAlertNotifySwitch {
        width: section.width
        glyph: "warning"
    }
}
