import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// What the usage statistics are and are not, and the two answers in a row
// of their own focus group; Allow has the first focus.
Column {
    id: block
    objectName: "tvAnalyticsConsentBlock"

    // True for Allow, false for Don't Allow.
    signal answered(bool allowed)

    readonly property real f: TvScale.factor

    spacing: 0

    TvText {
        objectName: "tvAnalyticsConsentTitle"
        tvStyle: "titleSm"
        width: block.width
        wrapMode: Text.Wrap
        text: L10n.pick("Help us improve the app", "Uygulamayı birlikte geliştirelim")
        Accessible.role: Accessible.Heading
    }
    Item {
        width: 1
        height: 10 * block.f
    }
    TvText {
        objectName: "tvAnalyticsConsentText"
        tvStyle: "muted"
        width: block.width
        wrapMode: Text.Wrap
        text: L10n.pick("To find the features people use most and fix the problems you run into, we'd like your permission to use usage data that is never linked to your account or device and is kept only as totals. What you watch and your playlist addresses are never sent. You can change this anytime in Settings.",
                        "Uygulamada en çok kullanılan özellikleri bulmak ve yaşadığınız sorunları çözebilmek için, hesabınızla ya da cihazınızla ilişkilendirilmeyen, yalnızca toplam sayı olarak tutulan kullanım verilerini kullanmak için izninizi istiyoruz. İzlediğiniz içerikler ve liste adresleriniz hiçbir zaman gönderilmez. Bu tercihi istediğiniz zaman Ayarlar'dan değiştirebilirsiniz.")
    }
    Item {
        width: 1
        height: 18 * block.f
    }
    Row {
        objectName: "tvAnalyticsConsentRow"
        TvFocus.group: true
        spacing: 16 * block.f

        TvButton {
            objectName: "tvAnalyticsConsentDeny"
            icon: "close"
            text: L10n.pick("Don't Allow", "İzin Verme")
            onActivated: block.answered(false)
        }
        TvButton {
            objectName: "tvAnalyticsConsentAllow"
            icon: "check"
            text: L10n.pick("Allow", "İzin Ver")
            autofocus: true
            onActivated: block.answered(true)
        }
    }
}
