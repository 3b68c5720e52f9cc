import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The form to add an IPTV account (no profile) or edit one (its id). When
// it leaves it returns the id of the saved account, or nothing.
PlaceholderPage {
    id: form
    objectName: "profileEditScreen"
    title: profile ? L10n.pick("Edit IPTV account", "IPTV hesabını düzenle")
                   : L10n.pick("Add IPTV account", "IPTV hesabı ekle")

    property var profile: null
    property var result: undefined

    signal returned(var result)

    // Leaves the form with the saved account's id (nothing when cancelled).
    function finish(saved) {
        form.result = saved;
        form.StackView.view.pop();
    }

    StackView.onRemoved: form.returned(form.result)
}
