pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Zelvo.Kit
import Zelvo.Settings
import Zelvo.Shell

// The "Background" block of the settings page: one swatch per backdrop
// kind, and while the user's own picture is the backdrop, buttons to frame
// it or to choose another. It keeps nothing: it shows the settings.
Item {
    id: picker
    objectName: "backdropPicker"

    // The picture is the backdrop and its file is there.
    readonly property bool hasPicture: Backdrop.kind === "image" && Backdrop.imageFile !== ""

    implicitHeight: content.implicitHeight + 8 + 12

    // Asks for a picture and makes it the backdrop; then the framing
    // screen opens on it.
    function choosePicture(): void {
        if (BackdropPicture.pickReplaced()) {
            picker._use(BackdropPicture.pickWithReplacement());
            return;
        }
        dialog.currentFolder = BackdropPicture.startFolder();
        dialog.open();
    }

    // Opens the framing screen on the picture; done(saved) when it closes.
    function adjust(path: string, done: var): void {
        const page = Nav.push(picker, "BackdropAdjustScreen", { path: path });
        if (!page) {
            if (done)
                done(false);
            return;
        }
        page.returned.connect(saved => {
            if (done)
                done(saved);
        });
    }

    function _use(path: string): void {
        if (path === "")
            return;
        BackdropPicture.use(path, picker, used => {
            if (!Nav.isMounted(picker))
                return;
            if (!used) {
                AppDialogs.toast(picker, L10n.pick("Couldn't use this picture.", "Bu resim kullanılamadı."), true);
                return;
            }
            if (Backdrop.imageFile !== "")
                picker.adjust(Backdrop.imageFile, null);
        });
    }

    function _tap(kind: string): void {
        if (kind === "image" && Backdrop.imageFile === "")
            picker.choosePicture();
        else
            BackdropPicture.choose(kind);
    }

    FileDialog {
        id: dialog
        objectName: "backdropFileDialog"
        title: L10n.pick("Choose a picture", "Bir resim seçin")
        fileMode: FileDialog.OpenFile
        nameFilters: [L10n.pick("Pictures", "Resimler") + " (*.jpg *.jpeg *.png *.webp *.bmp *.gif)"]
        onAccepted: picker._use(BackdropPicture.localPath(dialog.selectedFile))
    }

    Column {
        id: content
        x: 16
        y: 8
        width: picker.width - 32
        spacing: 0

        Row {
            spacing: 16
            KitIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "wallpaper"
                color: AppPalette.textMuted
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.text("backdropTitle")
                font.pixelSize: 16
                color: AppPalette.text
            }
        }
        Item { width: 1; height: 12 }
        Flow {
            width: content.width
            spacing: 12

            Repeater {
                model: [
                    { kind: "plain", label: L10n.text("backdropPlain") },
                    { kind: "grain", label: L10n.text("backdropGrain") },
                    { kind: "glow", label: L10n.text("backdropGlow") },
                    { kind: "image", label: L10n.pick("My picture", "Kendi resmim") }
                ]
                delegate: BackdropSwatch {
                    required property var modelData
                    kind: modelData.kind
                    label: modelData.label
                    selected: Backdrop.kind === modelData.kind
                    addsPicture: modelData.kind === "image" && Backdrop.imageFile === ""
                    onClicked: picker._tap(modelData.kind)
                }
            }
        }
        Flow {
            width: content.width
            spacing: 8
            visible: picker.hasPicture
            topPadding: 8

            ActionButton {
                objectName: "backdropAdjust"
                flat: true
                text: L10n.pick("Adjust position", "Konumu ayarla")
                iconName: "crop"
                onClicked: picker.adjust(Backdrop.imageFile, null)
            }
            ActionButton {
                objectName: "backdropChange"
                flat: true
                text: L10n.pick("Change picture", "Resmi değiştir")
                iconName: "photo_library"
                onClicked: picker.choosePicture()
            }
        }
        Item { width: 1; height: 4 }
        Label {
            objectName: "backdropNote"
            width: content.width
            wrapMode: Text.Wrap
            text: L10n.pick("The pages' background; the player's picture area always stays black.",
                            "Sayfaların arka planı; oynatıcının görüntü alanı her zaman siyah kalır.")
            font.pixelSize: 13
            color: AppPalette.textMuted
        }
    }
}
