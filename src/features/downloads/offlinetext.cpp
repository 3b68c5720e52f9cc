/*
 * Composes the English and Turkish texts of the download views. The functions keep no state: what
 * they show comes from their arguments, with the time passed in as nowMs, apart from the
 * retention, which DownloadService supplies. The status line and the button label share the
 * percent and remaining-time helpers, and the button hands most states on to the status line.
 * Placeholders are filled after pick has chosen the language, so both versions of a text need the
 * same ones.
 */
#include "features/downloads/offlinetext.h"

#include "core/textfold.h"
#include "features/downloads/downloadservice.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace zelvo {

// No expiry and an expiry already past both show as zero: the first gets 0 here, the second a
// negative count or 0 that formatRemainingMinutes clamps. With 90,000 ms left the count is 1
// minute.
QString formatRemaining(const AppLocalizations &l, const OfflineItem &item, qint64 nowMs)
{
    const std::optional<qint64> expires = item.expiresAt();
    // Whole minutes, truncated toward zero.
    const qint64 minutes = expires ? (*expires - nowMs) / 60'000 : 0;
    return formatRemainingMinutes(l, minutes);
}

QString offlineDays(const AppLocalizations &l, int days)
{
    if (l.isTurkish())
        return QString::number(days);
    return days == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(days);
}

// Integer division drops a part day: a ttl of 36 hours counts as 1.
int offlineRetentionDays()
{
    return int(DownloadService::ttl().count() / 86'400'000);
}

// 0.996 already gives 100, so a shown 100 does not prove that the transfer has ended.
int offlinePercent(double fraction)
{
    return int(std::round(fraction * 100));
}

// The title goes in last. Each arg call replaces the lowest placeholder left in the text, so a
// title containing "%1" would be altered by any call after it.
QString offlineEpisodeLine(const AppLocalizations &l, int season, int number, const QString &title)
{
    return l.pick(QStringLiteral("S%1 E%2 · %3"), QStringLiteral("S%1 B%2 · %3")).arg(season).arg(number).arg(title);
}

// Tells one of three outcomes: refused, queued for upload to a named server, or queued as a local
// copy with its deletion time. The note about pausing is added only to the last, when the account
// allows at most one connection.
QString offlineQueuedToast(const AppLocalizations &l, bool queued, const std::optional<QString> &serverName,
                           int days, std::optional<qint64> maxConnections)
{
    if (!queued)
        return l.pick(QStringLiteral("Download failed."), QStringLiteral("İndirme başarısız."));
    if (serverName) {
        return l.pick(QStringLiteral("Added to the queue. It uploads to %1 once the download finishes."),
                      QStringLiteral("Kuyruğa eklendi. İndirme bitince %1 sunucusuna yüklenecek."))
            .arg(*serverName);
    }
    QString text = l.pick(QStringLiteral("Added to the download queue. It is deleted automatically %1 after it "
                                         "finishes."),
                          QStringLiteral("İndirme kuyruğuna eklendi. Bittikten %1 gün sonra otomatik silinir."))
                       .arg(offlineDays(l, days));
    // Unknown account information counts as two connections.
    if (maxConnections.value_or(2) <= 1) {
        text += QLatin1Char(' ')
                + l.pick(QStringLiteral("Your account allows 1 connection, so the download pauses while you watch "
                                        "something."),
                         QStringLiteral("Hesabınız 1 bağlantıya izin verdiği için bir şey izlerken indirme duraklar."));
    }
    return text;
}

// Codes are compared exactly. No code and an unknown one share the general retry text at the end,
// while "read-only" and "no-server" carry no retry hint.
QString offlineUploadFailureText(const AppLocalizations &l, const std::optional<QString> &code)
{
    const QString cause = code.value_or(QString());
    if (cause == QLatin1String("read-only"))
        return l.pick(QStringLiteral("This account may not write to the server"),
                      QStringLiteral("Bu hesap sunucuya yazamaz"));
    if (cause == QLatin1String("auth"))
        return l.pick(QStringLiteral("The server didn't accept the user name or password · retry"),
                      QStringLiteral("Sunucu kullanıcı adını ya da şifreyi kabul etmedi · tekrar dene"));
    if (cause == QLatin1String("unreachable"))
        return l.pick(QStringLiteral("Couldn't reach the server · retry"),
                      QStringLiteral("Sunucuya ulaşılamadı · tekrar dene"));
    if (cause == QLatin1String("no-server"))
        return l.pick(QStringLiteral("The server is no longer saved"), QStringLiteral("Sunucu artık kayıtlı değil"));
    return l.pick(QStringLiteral("Server upload failed · retry"),
                  QStringLiteral("Sunucuya yükleme başarısız · tekrar dene"));
}

// A break in the switch leads to the closing text about the removed account; the other paths
// return. Only queued and paused look at orphan, so a running or finished item keeps its usual
// line.
QString offlineStatusLine(const AppLocalizations &l, const OfflineItem &item, bool orphan, int queuePosition,
                          qint64 nowMs)
{
    const QString name = item.dstN.value_or(QString());
    switch (item.st) {
    case OfflineStatus::queued:
        if (orphan)
            break;
        return l.pick(QStringLiteral("In queue · #%1"), QStringLiteral("Sırada · %1.")).arg(queuePosition);
    case OfflineStatus::running:
        // Turkish puts the sign first: in "%%1" the first % stays and %1 is replaced, so 50 gives
        // "%50", against "50%" in English.
        return l.pick(QStringLiteral("Downloading %1%"), QStringLiteral("İndiriliyor %%1")).arg(offlinePercent(item.p));
    case OfflineStatus::uploading:
        if (!item.dstN) {
            return l.pick(QStringLiteral("Uploading to server · %1%"), QStringLiteral("Sunucuya yükleniyor · %%1"))
                .arg(offlinePercent(item.up));
        }
        // One arg call fills both places in a single pass, so a "%2" inside the server name is
        // left as it is.
        return l.pick(QStringLiteral("Uploading to %1 · %2%"), QStringLiteral("%1 sunucusuna yükleniyor · %%2"))
            .arg(name, QString::number(offlinePercent(item.up)));
    case OfflineStatus::paused:
        if (orphan)
            break;
        return l.pick(QStringLiteral("Paused"), QStringLiteral("Duraklatıldı"));
    case OfflineStatus::failed:
        // dst tells the two failures apart: without it the download failed, with it the upload.
        if (!item.dst)
            return l.pick(QStringLiteral("Download failed."), QStringLiteral("İndirme başarısız."));
        return offlineUploadFailureText(l, item.upE);
    // An item with dst names its server and shows no deletion time. A local copy shows its size
    // first, unless b is below 1.
    case OfflineStatus::done: {
        if (item.dst)
            return l.pick(QStringLiteral("Saved to %1"), QStringLiteral("%1 sunucusuna kaydedildi")).arg(name);
        const QString deleted = l.pick(QStringLiteral("Deleted in %1"), QStringLiteral("%1 sonra silinecek"))
                                    .arg(formatRemaining(l, item, nowMs));
        return item.b < 1 ? deleted : formatBytes(item.b) + QStringLiteral(" · ") + deleted;
    }
    }
    return l.pick(QStringLiteral("Can't continue: its IPTV account was removed"),
                  QStringLiteral("Devam edemez: IPTV hesabı silindi"));
}

// Uploading and done have their own wording here. The other states, failed included, go to
// offlineStatusLine with orphan false, so the removed-account text doesn't appear on the button.
QString offlineButtonLabel(const AppLocalizations &l, const std::optional<OfflineItem> &item, int queuePosition,
                           qint64 nowMs)
{
    if (!item)
        return l.pick(QStringLiteral("Download for Flight Mode"), QStringLiteral("Uçak Modu için indir"));
    switch (item->st) {
    case OfflineStatus::uploading:
        return l.pick(QStringLiteral("Uploading to server · %1%"), QStringLiteral("Sunucuya yükleniyor · %%1"))
            .arg(offlinePercent(item->up));
    case OfflineStatus::done:
        return l.pick(QStringLiteral("Ready offline · %1"), QStringLiteral("İnternetsiz hazır · %1"))
            .arg(formatRemaining(l, *item, nowMs));
    default:
        // queued, running and paused read as on the page.
        return offlineStatusLine(l, *item, false, queuePosition, nowMs);
    }
}

// Each bullet is one list entry, so the join leaves no break after the last. The days go through
// offlineDays because the Turkish sentence already has its own word for them. The third bullet is
// pieced together around the name and ends with the localisation's liability text.
QString offlineTermsBullets(const AppLocalizations &l, int days)
{
    const QString daysText = offlineDays(l, days);
    const QString name = QStringLiteral("Zelvo Player");
    const QStringList lines{
        l.pick(QStringLiteral("• Download only content you are legally entitled to watch. Saving copyrighted "
                              "content without the rights holder's permission is not allowed."),
               QStringLiteral("• Yalnızca izlemeye yasal hakkınız olan içerikleri indirin. Telif hakkıyla "
                              "korunan içerikleri hak sahibinin izni olmadan kaydetmek yasaktır.")),
        l.pick(QStringLiteral("• A download is a personal copy for this app only: it cannot be shared or "
                              "exported and is deleted automatically %1 after it finishes."),
               QStringLiteral("• İndirilen kopya yalnız bu uygulamada, kişisel kullanım içindir: paylaşılamaz, "
                              "dışa aktarılamaz ve indirme bittikten %1 gün sonra otomatik silinir."))
            .arg(daysText),
        QStringLiteral("• ") + name
            + l.pick(QStringLiteral(" provides no content; downloads come directly from the provider you entered. "
                                    "You are responsible for the legality of the content and for following your "
                                    "provider's terms. "),
                     QStringLiteral(" içerik sağlamaz; indirme doğrudan sizin girdiğiniz sağlayıcıdan yapılır. "
                                    "İçeriğin yasallığından ve sağlayıcınızın şartlarına uymaktan siz "
                                    "sorumlusunuz. "))
            + l.offlineTermsLiability(),
        l.pick(QStringLiteral("• If your provider's terms don't allow downloading, don't use this feature."),
               QStringLiteral("• Sağlayıcınızın şartları indirmeye izin vermiyorsa bu özelliği kullanmayın.")),
    };
    return lines.join(QLatin1Char('\n'));
}

} // namespace zelvo
