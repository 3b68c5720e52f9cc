import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// What the usage statistics are and are not, with or without its heading.
Column {
    id: block

    property bool withHeading: true

    spacing: 0

    Label {
        objectName: "analyticsConsentHeading"
        visible: block.withHeading
        width: block.width
        wrapMode: Text.Wrap
        text: L10n.pick("Help us improve the app", "Uygulamayı birlikte geliştirelim")
        font.pixelSize: 18
        font.bold: true
        color: AppPalette.text
        Accessible.role: Accessible.Heading
    }
    Item {
        visible: block.withHeading
        width: 1
        height: 8
    }
    Label {
        objectName: "analyticsConsentText"
        width: block.width
        wrapMode: Text.Wrap
        text: L10n.pick("To find the features people use most and fix the problems you run into, we'd like your permission to use usage data that is never linked to your account or device and is kept only as totals. What you watch and your playlist addresses are never sent. You can change this anytime in Settings.",
                        "Uygulamada en çok kullanılan özellikleri bulmak ve yaşadığınız sorunları çözebilmek için, hesabınızla ya da cihazınızla ilişkilendirilmeyen, yalnızca toplam sayı olarak tutulan kullanım verilerini kullanmak için izninizi istiyoruz. İzlediğiniz içerikler ve liste adresleriniz hiçbir zaman gönderilmez. Bu tercihi istediğiniz zaman Ayarlar'dan değiştirebilirsiniz.")
        font.pixelSize: 14
        lineHeight: 1.45
        color: AppPalette.textMuted
    }
}
