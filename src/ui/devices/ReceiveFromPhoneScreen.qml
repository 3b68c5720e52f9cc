pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Devices
import Zelvo.Shell

// "Get from another device": the handoff link as a QR code and the code to
// type, counting down; what a phone sent, to accept or refuse. Everything
// follows the page's own receiver, which goes with the page (refusing a
// payload nobody answered).
Page {
    id: screen
    objectName: "receiveFromPhoneScreen"

    readonly property bool pushed: StackView.index > 0
    // Saving cannot be left half way.
    readonly property bool canPop: rx.stage !== "applying"

    ReceiveFromPhone {
        id: rx
        onDone: {
            if (!Nav.isMounted(screen))
                return;
            const navigator = Nav.navigatorOf(screen);
            navigator.pop(null);
            ShellNav.tab = 0;
            AppDialogs.toast(navigator, L10n.pick("Received from the phone", "Telefondan alındı"), false);
        }
    }

    Component.onCompleted: rx.start()

    background: Rectangle {
        color: AppTheme.pageBackground
    }

    header: ToolBar {
        Row {
            anchors.fill: parent
            anchors.leftMargin: screen.pushed ? 4 : 16
            spacing: 4

            ToolButton {
                objectName: "pageBack"
                visible: screen.pushed
                enabled: screen.canPop
                anchors.verticalCenter: parent.verticalCenter
                Accessible.name: L10n.pick("Back", "Geri")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: screen.StackView.view.pop()
                contentItem: KitIcon {
                    name: "chevron_left"
                }
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.pick("Get from another device", "Başka bir cihazdan al")
                elide: Text.ElideRight
                color: AppPalette.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, content.height + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Item {
            id: content
            objectName: "handoffReceiveContent"
            width: Math.min(760, scroller.width - 48)
            height: Math.max(waiting.visible ? waiting.height : 0, confirm.visible ? confirm.height : 0,
                             message.visible ? message.height : 0, busy.visible ? busy.height : 0)
            // Whole pixels keep the QR code's modules sharp.
            x: Math.round((scroller.width - width) / 2)
            y: Math.round(Math.max(24, (scroller.height - height) / 2))

            // The waiting view: the QR code beside the texts from 560 wide, above them below that.
            Item {
                id: waiting
                objectName: "handoffWaiting"
                visible: rx.stage === "waiting"
                width: content.width
                readonly property bool wide: width >= 560
                height: wide ? Math.max(qr.height, texts.height) : qr.height + 24 + texts.height

                QrCodeView {
                    id: qr
                    objectName: "handoffReceiveQr"
                    side: 240
                    text: rx.link
                    label: L10n.pick("Scan with your phone's camera", "Telefonunuzun kamerasıyla okutun")
                    x: waiting.wide ? 0 : Math.round((waiting.width - side) / 2)
                }

                Column {
                    id: texts
                    objectName: "handoffWaitingTexts"
                    x: waiting.wide ? qr.width + 24 : 0
                    y: waiting.wide ? 0 : qr.height + 24
                    width: waiting.width - x
                    spacing: 12

                    Label {
                        width: parent.width
                        wrapMode: Text.Wrap
                        color: AppPalette.text
                        font.pixelSize: 15
                        text: L10n.pick("Scan this QR code with the phone that has your IPTV accounts: with its camera, or in Zelvo Player under Settings › Send to a TV or another device.",
                                        "Bu QR kodu IPTV hesaplarınızın olduğu telefonla okutun: kamerasıyla ya da Zelvo Player'da Ayarlar › TV'ye / başka cihaza aktar bölümünden.")
                    }
                    Label {
                        width: parent.width
                        wrapMode: Text.Wrap
                        color: AppPalette.textMuted
                        text: L10n.pick("No camera app? In Zelvo Player on the phone, go to Settings › Send to a TV or another device and type this code:",
                                        "Kamera uygulaması yok mu? Telefondaki Zelvo Player'da Ayarlar › TV'ye / başka cihaza aktar bölümüne gidip bu kodu yazın:")
                    }
                    TextEdit {
                        objectName: "handoffReceiveCode"
                        readOnly: true
                        selectByMouse: true
                        text: rx.code
                        color: AppPalette.text
                        selectionColor: AppPalette.accentSoft
                        selectedTextColor: AppPalette.text
                        font.pixelSize: 34
                        font.weight: Font.Bold
                        font.letterSpacing: 4
                        Accessible.role: Accessible.StaticText
                        Accessible.name: rx.spokenCode
                    }
                    Label {
                        objectName: "handoffReceiveClock"
                        color: AppPalette.textMuted
                        text: L10n.pick("Valid for ", "Kalan süre: ") + rx.timeLeft
                    }
                    ActionButton {
                        objectName: "handoffNewCode"
                        flat: true
                        iconName: "refresh"
                        text: L10n.pick("New code", "Yeni kod")
                        onClicked: rx.start()
                    }
                }
            }

            // The confirmation view.
            Column {
                id: confirm
                objectName: "handoffConfirm"
                visible: rx.stage === "received"
                width: content.width
                spacing: 12

                KitIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "phone_share"
                    size: 56
                    color: AppPalette.accent
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: AppPalette.text
                    text: L10n.pick("Accept what the phone sent?", "Telefonun gönderdikleri kabul edilsin mi?")
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Label {
                    objectName: "handoffIncoming"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: AppPalette.text
                    text: rx.incomingText
                }
                Label {
                    objectName: "handoffAccountNames"
                    visible: rx.accountNames !== ""
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: AppPalette.textMuted
                    text: rx.accountNames
                }
                Item {
                    width: 1
                    height: 4
                }
                // Side by side when they fit, else one above the other.
                Grid {
                    anchors.horizontalCenter: parent.horizontalCenter
                    columns: refuse.implicitWidth + take.implicitWidth + spacing <= confirm.width ? 2 : 1
                    spacing: 12
                    horizontalItemAlignment: Grid.AlignHCenter

                    ActionButton {
                        id: refuse
                        objectName: "handoffReject"
                        text: L10n.pick("Refuse", "Reddet")
                        onClicked: rx.reject()
                    }
                    ActionButton {
                        id: take
                        objectName: "handoffAccept"
                        highlighted: true
                        text: L10n.pick("Accept", "Kabul et")
                        onClicked: rx.accept()
                    }
                }
            }

            // The message states: expired, and failed.
            Column {
                id: message
                objectName: "handoffMessage"
                visible: rx.stage === "expired" || rx.stage === "failed"
                width: Math.min(480, content.width)
                x: (content.width - width) / 2
                spacing: 16
                Accessible.role: Accessible.AlertMessage
                Accessible.name: messageText.text

                KitIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: rx.stage === "expired" ? "timer_off" : "cloud_off"
                    size: 64
                    color: AppPalette.textMuted
                }
                Label {
                    id: messageText
                    objectName: "handoffMessageText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    color: AppPalette.text
                    text: rx.stage === "expired" ? L10n.pick("The code has expired", "Kodun süresi doldu") : rx.failureText
                }
                ActionButton {
                    objectName: "handoffReceiveAction"
                    anchors.horizontalCenter: parent.horizontalCenter
                    highlighted: true
                    iconName: rx.stage === "expired" ? "qr_code" : rx.unbound ? "check" : "refresh"
                    text: rx.stage === "expired" ? L10n.pick("New code", "Yeni kod")
                                                 : rx.unbound ? L10n.pick("OK", "Tamam") : L10n.pick("Try again", "Tekrar dene")
                    onClicked: {
                        if (rx.stage === "failed" && rx.unbound)
                            screen.StackView.view.pop();
                        else
                            rx.start();
                    }
                }
            }

            // The spinner states: preparing the code, and saving.
            Column {
                id: busy
                objectName: "handoffBusy"
                visible: rx.stage === "opening" || rx.stage === "applying" || rx.stage === "done"
                width: content.width
                spacing: 16
                Accessible.role: Accessible.AlertMessage
                Accessible.name: busyText.text

                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: busy.visible
                }
                Label {
                    id: busyText
                    objectName: "handoffBusyText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    color: AppPalette.text
                    text: rx.stage === "opening" ? L10n.pick("Preparing the code…", "Kod hazırlanıyor…")
                                                 : L10n.pick("Saving…", "Kaydediliyor…")
                }
            }
        }
    }
}
