import QtQuick
import Zelvo.Kit
import Zelvo.HomeMedia

// Opens the reach or the sign-in sheet in the sheet frame for an opener made
// in C++ and hands the sheet's answer back to it.
QtObject {
    id: launcher

    required property OutsideSheetOpener opener

    property Component reach: Component {
        OutsideReachSheet {}
    }
    property Component signIn: Component {
        OutsideSignInSheet {}
    }

    Component.onCompleted: {
        const opener = launcher.opener;
        AppDialogs.showAppSheet(opener.anchor, opener.kind === "reach" ? launcher.reach : launcher.signIn,
                                opener.properties, value => opener.finish(value));
    }
}
