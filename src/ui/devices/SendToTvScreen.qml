pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Adult
import Zelvo.Devices
import Zelvo.Shell

// "Send to TV": the code a receiving device shows, what to send, then the
// receiver's answer. The steps and their texts come from SendToTv; the
// page only lays them out and asks for the PIN when it is told to.
Page {
    id: screen
    objectName: "sendToTvScreen"

    // {sid, pub} of a receiver chosen before the page opened, or null.
    property var target: null

    readonly property bool pushed: StackView.index > 0

    function submit() {
        sender.submitCode();
        if (sender.step !== "connect")
            screen.forceActiveFocus();
    }

    // Shows the controller's text in the field, caret at the end.
    function showCode() {
        if (codeField.text !== sender.code)
            codeField.text = sender.code;
        codeField.cursorPosition = codeField.text.length;
    }

    SendToTv {
        id: sender
        onCodeChanged: screen.showCode()
        onCodeRefused: codeField.forceActiveFocus()
        onPinWanted: (purpose, prompt) => {
            AdultPin.askAdultPin(screen, prompt, false, passed => {
                sender.pinAnswered(purpose, passed && Nav.isMounted(screen));
            });
        }
    }

    Component.onCompleted: {
        if (screen.target)
            sender.use(screen.target.sid, screen.target.pub);
    }
    Component.onDestruction: sender.dispose()

    background: Rectangle {
        color: AppTheme.pageBackground
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: screen.pushed ? 4 : 16
            anchors.rightMargin: 12
            spacing: 4

            ToolButton {
                objectName: "pageBack"
                visible: screen.pushed
                Accessible.name: L10n.pick("Back", "Geri")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: screen.StackView.view.pop()
                contentItem: KitIcon {
                    name: "chevron_left"
                }
            }
            Label {
                Layout.fillWidth: true
                text: L10n.pick("Send to TV", "TV'ye aktar")
                elide: Text.ElideRight
                color: AppPalette.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    // A ticked line of the form: a check box (accounts) or a switch.
    component ChoiceRow: AbstractButton {
        id: row

        property string title
        property string subtitle
        property bool isSwitch: false

        signal toggledTo(bool on)

        width: parent ? parent.width : 0
        implicitHeight: Math.max(56, rowTexts.implicitHeight + 16)
        hoverEnabled: true
        Accessible.role: Accessible.CheckBox
        Accessible.name: title
        Accessible.description: subtitle
        Accessible.checkable: true
        Accessible.checked: row.checked
        onClicked: row.toggledTo(!row.checked)

        background: Rectangle {
            color: row.hovered || row.visualFocus ? AppPalette.surfaceLow : "transparent"
            border.width: row.visualFocus ? 3 : 0
            border.color: AppPalette.focusRing
        }
        contentItem: RowLayout {
            spacing: 12
            CheckBox {
                visible: !row.isSwitch
                checked: row.checked
                focusPolicy: Qt.NoFocus
                onToggled: {
                    row.toggledTo(checked);
                    checked = Qt.binding(() => row.checked);
                }
            }
            ColumnLayout {
                id: rowTexts
                Layout.fillWidth: true
                Layout.leftMargin: row.isSwitch ? 16 : 0
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: row.title
                    wrapMode: Text.Wrap
                    font.pixelSize: 16
                    color: AppPalette.text
                }
                Label {
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: row.subtitle
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: AppPalette.textMuted
                }
            }
            Switch {
                visible: row.isSwitch
                checked: row.checked
                focusPolicy: Qt.NoFocus
                onToggled: {
                    row.toggledTo(checked);
                    // The controller decides (the PIN may be asked first).
                    checked = Qt.binding(() => row.checked);
                }
            }
        }
    }

    // A spinner with an optional line, announced when it changes.
    component Waiting: Column {
        property string message
        spacing: 16
        Accessible.role: Accessible.AlertMessage
        Accessible.name: message

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: parent.visible
        }
        Label {
            width: parent.width
            visible: text !== ""
            text: parent.message
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: AppPalette.text
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            objectName: "sendToTvColumn"
            width: Math.min(640, scroller.width - 32)
            x: (scroller.width - width) / 2
            y: 24
            spacing: 16

            // connect
            Column {
                objectName: "handoffConnect"
                width: parent.width
                visible: sender.step === "connect"
                spacing: 16

                KitIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "qr_code"
                    size: 56
                    color: AppPalette.accent
                }
                Label {
                    width: parent.width
                    text: L10n.pick("On the TV, open “Set up with your phone” (on a computer or tablet, “Get from another device”), then scan the QR code it shows.",
                                    "TV'de “Telefonla kur”u (bilgisayar ya da tablette “Başka bir cihazdan al”ı) açın, sonra ekrandaki QR kodu okutun.")
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: AppPalette.text
                }
                Label {
                    width: parent.width
                    topPadding: 8
                    text: L10n.pick("Or type the code shown under the QR code", "Ya da QR kodun altındaki kodu yazın")
                    wrapMode: Text.Wrap
                    font.weight: Font.DemiBold
                    color: AppPalette.text
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                TextField {
                    id: codeField
                    objectName: "handoffCode"
                    width: parent.width
                    label: L10n.pick("Code", "Kod")
                    placeholderText: "XXXX-XXXX"
                    leftPadding: 48
                    inputMethodHints: Qt.ImhPreferUppercase | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    font.pixelSize: 24
                    font.weight: Font.Bold
                    font.letterSpacing: 4
                    Accessible.name: label
                    onTextEdited: {
                        sender.editCode(text);
                        screen.showCode();
                    }
                    onAccepted: screen.submit()

                    KitIcon {
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        name: "pin"
                        color: AppPalette.textMuted
                    }
                }
                Label {
                    objectName: "handoffCodeError"
                    width: parent.width
                    visible: text !== ""
                    text: sender.errorText
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    color: AppPalette.danger
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                ActionButton {
                    objectName: "handoffCodeGo"
                    anchors.right: parent.right
                    highlighted: true
                    text: L10n.pick("Continue", "Devam")
                    onClicked: screen.submit()
                }
            }

            Waiting {
                objectName: "handoffLoading"
                width: parent.width
                visible: sender.step === "loading"
            }

            // form
            Column {
                objectName: "handoffForm"
                width: parent.width
                visible: sender.step === "form"
                spacing: 4

                RowLayout {
                    width: parent.width
                    spacing: 12
                    KitIcon {
                        name: sender.targetIcon
                        color: AppPalette.accent
                    }
                    Label {
                        objectName: "handoffTarget"
                        Layout.fillWidth: true
                        text: sender.targetText
                        wrapMode: Text.Wrap
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        color: AppPalette.text
                    }
                }
                Label {
                    width: parent.width
                    topPadding: 16
                    text: L10n.pick("IPTV Accounts", "IPTV Hesapları")
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    font.letterSpacing: 0.8
                    color: AppPalette.accentStrong
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Label {
                    objectName: "handoffNoAccounts"
                    width: parent.width
                    visible: sender.accounts.length === 0
                    text: L10n.pick("There's no IPTV account on this device to send.",
                                    "Bu cihazda gönderilecek IPTV hesabı yok.")
                    wrapMode: Text.Wrap
                    color: AppPalette.textMuted
                }
                Repeater {
                    model: sender.accounts
                    delegate: ChoiceRow {
                        id: accountRow
                        required property var modelData
                        objectName: "handoffAccount-" + modelData.id
                        title: modelData.name
                        subtitle: modelData.subtitle
                        checked: modelData.ticked
                        onToggledTo: on => sender.tickAccount(accountRow.modelData.id, on)
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: AppPalette.border
                }
                ChoiceRow {
                    objectName: "handoffSettings"
                    isSwitch: true
                    title: L10n.pick("Settings", "Ayarlar")
                    subtitle: L10n.pick("Theme, subtitles, languages, list order and the like",
                                        "Tema, altyazı, dil, liste sıralaması gibi ayarlar")
                    checked: sender.includeSettings
                    onToggledTo: on => sender.includeSettings = on
                }
                ChoiceRow {
                    objectName: "handoffPin"
                    visible: sender.pinShown
                    isSwitch: true
                    title: L10n.pick("Adult content PIN", "Yetişkin içerik PIN'i")
                    subtitle: L10n.pick("The device gets the same PIN if it has none", "Cihazda PIN yoksa aynı PIN konur")
                    checked: sender.includePin
                    onToggledTo: on => sender.setIncludePin(on)
                }
                ChoiceRow {
                    objectName: "handoffServers"
                    visible: sender.serversShown
                    isSwitch: true
                    title: L10n.pick("Home Media servers", "Ev Ağı sunucuları")
                    subtitle: L10n.pick("With their passwords; they only work on the same network",
                                        "Şifreleriyle birlikte; yalnızca aynı ağda çalışırlar")
                    checked: sender.includeServers
                    onToggledTo: on => sender.includeServers = on
                }
                Item {
                    width: parent.width
                    height: 16
                }
                ActionButton {
                    objectName: "handoffSend"
                    anchors.right: parent.right
                    highlighted: true
                    enabled: sender.somethingChosen
                    iconName: "send"
                    text: L10n.pick("Send", "Gönder")
                    onClicked: sender.send()
                }
            }

            Waiting {
                objectName: "handoffSending"
                width: parent.width
                visible: sender.step === "sending"
                message: L10n.pick("Sending…", "Gönderiliyor…")
            }

            Waiting {
                objectName: "handoffSent"
                width: parent.width
                visible: sender.step === "sent"
                message: sender.toTv ? L10n.pick("Sent. Accept it on the TV with the remote.", "Gönderildi. TV'de kumandayla kabul edin.")
                                     : L10n.pick("Sent. Accept it on the other device.", "Gönderildi. Diğer cihazda kabul edin.")
            }

            // received
            Column {
                width: parent.width
                visible: sender.step === "received"
                spacing: 16

                KitIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "check_circle"
                    size: 72
                    color: AppPalette.accent
                }
                Label {
                    objectName: "handoffReceived"
                    width: parent.width
                    text: sender.toTv ? L10n.pick("Received on the TV ✓", "TV'de alındı ✓")
                                      : L10n.pick("Received on the other device ✓", "Diğer cihazda alındı ✓")
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 18
                    color: AppPalette.text
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                ActionButton {
                    objectName: "handoffDone"
                    anchors.horizontalCenter: parent.horizontalCenter
                    highlighted: true
                    text: L10n.pick("OK", "Tamam")
                    onClicked: screen.StackView.view.pop()
                }
            }

            // failed
            Column {
                objectName: "handoffFailed"
                width: parent.width
                visible: sender.step === "failed"
                spacing: 16

                KitIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "error_outline"
                    size: 56
                    color: AppPalette.danger
                }
                Label {
                    objectName: "handoffError"
                    width: parent.width
                    text: sender.errorText !== "" ? sender.errorText
                                                  : L10n.pick("Something went wrong on the server. Try again.",
                                                              "Sunucuda bir sorun oluştu. Yeniden deneyin.")
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: AppPalette.text
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                ActionButton {
                    objectName: "handoffRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: sender.canRetry
                    highlighted: true
                    iconName: "refresh"
                    text: L10n.pick("Try again", "Tekrar dene")
                    onClicked: sender.tryAgain()
                }
                ActionButton {
                    objectName: "handoffEdit"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: sender.canEdit
                    flat: true
                    text: L10n.pick("Change what to send", "Gönderilecekleri değiştir")
                    onClicked: sender.edit()
                }
                ActionButton {
                    objectName: "handoffAgain"
                    anchors.horizontalCenter: parent.horizontalCenter
                    iconName: "qr_code"
                    text: L10n.pick("Or type the code shown under the QR code", "Ya da QR kodun altındaki kodu yazın")
                    onClicked: sender.again()
                }
            }
        }
    }
}
