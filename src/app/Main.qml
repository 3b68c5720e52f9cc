import QtQuick
import Zelvo.App

// The desktop root view; the television one is TvMain.qml.
ZelvoIptvApp {}
