import QtQuick
import Zelvo.Kit
import Zelvo.Multiview

// Opens the setup chooser in the sheet frame for an opener made in C++ and
// hands the sheet's answer back to it.
QtObject {
    id: launcher

    required property MultiviewSetupOpener opener

    property Component sheet: Component {
        MultiviewSetupSheet {}
    }

    Component.onCompleted: {
        const opener = launcher.opener;
        AppDialogs.showAppSheet(opener.anchor, launcher.sheet, {
            count: opener.count, portrait: opener.portrait,
            screenWidth: opener.screen.width, screenHeight: opener.screen.height
        }, value => opener.finish(value));
    }
}
