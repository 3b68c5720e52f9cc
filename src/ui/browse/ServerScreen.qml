import QtQuick
import Zelvo.Kit

// The Home Media page: the shell's section 6 when wide, pushed otherwise.
PlaceholderPage {
    objectName: "serverScreen"
    title: L10n.pick("Home Media", "Ev Ağı")
}
