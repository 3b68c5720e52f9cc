pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// How a server with an outside address is used: one card per reach, the
// current one marked, and "sign in again" while signed in. A tap closes the
// sheet with the reach's name, or "again".
Column {
    id: sheet
    objectName: "remoteReachSheet"

    property string address
    property string current
    property bool signedIn: false
    signal closeSheet(var value)

    width: parent ? parent.width : 560
    padding: 20
    spacing: 12

    component ReachCard: ItemDelegate {
        id: card
        property string glyph
        property bool isCurrent: false
        width: sheet.width - 2 * sheet.padding
        height: 60
        Accessible.name: text
        background: Rectangle {
            radius: 12
            color: card.isCurrent ? AppPalette.accentContainer
                                  : card.hovered ? AppPalette.surfaceHigh : "transparent"
            border.width: 1
            border.color: card.isCurrent ? AppPalette.accent : AppPalette.border
        }
        contentItem: Row {
            spacing: 14
            KitIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: card.glyph
                color: card.isCurrent ? AppPalette.accent : AppPalette.text
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                width: card.width - (card.isCurrent ? 140 : 60)
                text: card.text
                wrapMode: Text.Wrap
                color: AppPalette.text
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                visible: card.isCurrent
                text: L10n.pick("Current", "Şu anki")
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: AppPalette.accent
            }
        }
    }

    Label {
        objectName: "remoteAskTitle"
        width: parent.width - 2 * sheet.padding
        text: L10n.pick("How should we add this server?", "Bu sunucuyu nasıl ekleyelim?")
        font.pixelSize: 18
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        color: AppPalette.text
    }
    Label {
        objectName: "remoteAskText"
        width: parent.width - 2 * sheet.padding
        text: L10n.pick("It can also be reached from outside your home at %1.",
                        "Bu sunucuya evin dışından da %1 adresiyle ulaşılabiliyor.").arg(sheet.address)
        wrapMode: Text.Wrap
        color: AppPalette.textMuted
    }
    Repeater {
        model: [
            { reach: "inside", glyph: "home",
              label: L10n.pick("Inside network (home only)", "İç ağ (yalnız evde)") },
            { reach: "outside", glyph: "globe",
              label: L10n.pick("Outside network (anywhere, sign-in required)", "Dış ağ (her yerden, giriş gerekir)") },
            { reach: "both", glyph: "swap_horiz",
              label: L10n.pick("Both (home network at home, outside address elsewhere)",
                               "İkisi (evde iç ağ, dışarıda dış ağ)") }
        ]
        delegate: ReachCard {
            required property var modelData
            objectName: "remoteReach-" + modelData.reach
            glyph: modelData.glyph
            text: modelData.label
            isCurrent: sheet.current === modelData.reach
            onClicked: sheet.closeSheet(modelData.reach)
        }
    }
    ReachCard {
        objectName: "remoteSignInAgain"
        visible: sheet.signedIn
        glyph: "key"
        text: L10n.pick("Sign in again (change user or password)", "Yeniden giriş yap (kullanıcı veya şifreyi değiştir)")
        onClicked: sheet.closeSheet("again")
    }
}
