import QtQuick
import Zelvo.Kit
import Zelvo.HomeMedia

// Opens a sheet of this area in the sheet frame for an opener made in C++
// (the reach and sign-in sheets, the server form, the found servers) and
// hands the sheet's answer back to it.
QtObject {
    id: launcher

    required property OutsideSheetOpener opener

    property Component reach: Component {
        OutsideReachSheet {}
    }
    property Component signIn: Component {
        OutsideSignInSheet {}
    }
    property Component serverForm: Component {
        ServerFormSheet {}
    }
    property Component foundServers: Component {
        FoundServersSheet {}
    }

    Component.onCompleted: {
        const opener = launcher.opener;
        AppDialogs.showAppSheet(opener.anchor, launcher[opener.kind] as Component,
                                opener.properties, value => opener.finish(value));
    }
}
