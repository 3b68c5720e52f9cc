/*
 * Turns the reason for a failed or refused account change, together with the secure storage's
 * answer, into one sentence in English or Turkish. The constructor has that sentence built first
 * and hands it to std::runtime_error, then reads it back for sentence(), so both carry the same
 * text. The detail stays apart from it.
 */
#include "data/profilestoreerror.h"

#include "l10n/applocalizations.h"

namespace zelvo {

namespace {

QString sentenceFor(ProfileStoreError::Reason reason, SecureStorage::Status status)
{
    const L10nPtr l10n = deviceL10n();
    // Only unavailable selects the locked wording: an unreadable list with Status::error, for
    // instance, gets the plain sentence without the hint to unlock. A damaged list and an invalid
    // id ignore it.
    const bool locked = status == SecureStorage::Status::unavailable;
    switch (reason) {
    case ProfileStoreError::Reason::unreadable:
        return locked
            ? l10n->pick(QStringLiteral("The saved IPTV accounts could not be read: the secure "
                                        "storage is locked or not available. Nothing was changed; "
                                        "unlock it and try again."),
                         QStringLiteral("Kayıtlı IPTV hesapları okunamadı: güvenli depolama kilitli "
                                        "ya da kullanılamıyor. Hiçbir şey değiştirilmedi; kilidini "
                                        "açıp yeniden deneyin."))
            : l10n->pick(QStringLiteral("The saved IPTV accounts could not be read from the secure "
                                        "storage. Nothing was changed; try again."),
                         QStringLiteral("Kayıtlı IPTV hesapları güvenli depolamadan okunamadı. "
                                        "Hiçbir şey değiştirilmedi; yeniden deneyin."));
    case ProfileStoreError::Reason::damaged:
        return l10n->pick(QStringLiteral("The saved IPTV account list is damaged. It was left as it "
                                         "is, and nothing was changed."),
                          QStringLiteral("Kayıtlı IPTV hesap listesi bozuk. Olduğu gibi bırakıldı ve "
                                         "hiçbir şey değiştirilmedi."));
    // The limit of 64 is spelt out in both texts, so a change of the id rule has to reach each of
    // them.
    case ProfileStoreError::Reason::invalidId:
        return l10n->pick(QStringLiteral("The IPTV account was not saved: its id may only hold up to "
                                         "64 letters, digits, \"_\" and \"-\". Nothing was changed."),
                          QStringLiteral("IPTV hesabı kaydedilmedi: kimliği en fazla 64 harf, rakam, "
                                         "\"_\" ve \"-\" içerebilir. Hiçbir şey değiştirilmedi."));
    case ProfileStoreError::Reason::writeFailed:
        // Goes on to the return after the switch, so even a value outside the enum gives a
        // sentence.
        break;
    }
    return locked
        ? l10n->pick(QStringLiteral("The IPTV accounts could not be saved: the secure storage is "
                                    "locked or not available."),
                     QStringLiteral("IPTV hesapları kaydedilemedi: güvenli depolama kilitli ya da "
                                    "kullanılamıyor."))
        : l10n->pick(QStringLiteral("The IPTV accounts could not be saved to the secure storage."),
                     QStringLiteral("IPTV hesapları güvenli depolamaya kaydedilemedi."));
}

} // namespace

// The base class is initialized before the members, so what() already holds the sentence when
// _sentence copies it. Both conversions use UTF-8, which keeps the Turkish letters intact.
ProfileStoreError::ProfileStoreError(Reason reason, SecureStorage::Status status, QString detail)
    : std::runtime_error(sentenceFor(reason, status).toStdString())
    , _reason(reason)
    , _status(status)
    , _sentence(QString::fromStdString(what()))
    , _detail(std::move(detail))
{
}

} // namespace zelvo
