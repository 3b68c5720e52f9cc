/*
 * Turns the exception of a failed file action into one sentence for the user, in English or
 * Turkish. The exception is first reduced to a FileActionFailure, which then selects the pair of
 * sentences; the overload with AppLocalizations only supplies the language.
 */
#include "features/mediasources/fileactiontext.h"

#include "features/mediasources/mediasourceservice.h"
#include "l10n/applocalizations.h"

namespace zelvo {

namespace {

// Both pointers refer to string literals, so a Pair owns nothing and can be copied freely.
struct Pair {
    const char16_t *english;
    const char16_t *turkish;
};

// Has no default label, so a compiler can warn when a new failure gets no sentence; such a value
// would end at the general sentence below.
Pair sentenceOf(FileActionFailure failure)
{
    switch (failure) {
    case FileActionFailure::forbidden:
        return {u"This server lets you watch but not change files. Give this user read & write access on the server.",
                u"Bu sunucu dosyaları izlemenize izin veriyor ama değiştirmenize izin vermiyor. Sunucuda bu "
                u"kullanıcıya okuma-yazma izni verin."};
    case FileActionFailure::exists:
        return {u"There's already something with this name there.", u"Orada bu adda bir öğe zaten var."};
    case FileActionFailure::locked:
        return {u"The file is in use right now. Try again later.", u"Dosya şu an kullanımda. Biraz sonra yeniden deneyin."};
    case FileActionFailure::auth:
        return {u"The server refused the sign-in. Check the user name and password.",
                u"Sunucu girişi reddetti. Kullanıcı adını ve şifreyi kontrol edin."};
    case FileActionFailure::unreachable:
        return {u"The server didn't answer. Try again.", u"Sunucu yanıt vermedi. Yeniden deneyin."};
    case FileActionFailure::invalidTarget:
        return {u"It's already in this folder.", u"Zaten bu klasörde."};
    case FileActionFailure::readOnly:
        return {u"This server only shares files for playing.", u"Bu sunucu dosyaları yalnız oynatmak için paylaşıyor."};
    case FileActionFailure::failed:
        break;
    }
    return {u"The server couldn't do it.", u"Sunucu bu işlemi yapamadı."};
}

} // namespace

QString fileActionErrorText(const std::exception_ptr &error, bool turkish)
{
    // Stays in force for a null error, which therefore yields the general sentence.
    FileActionFailure failure = FileActionFailure::failed;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const FileActionException &e) {
        failure = e.failure();
    } catch (...) {
        // Other exception types go through the service's own mapping, so the text agrees with how
        // the service classes them.
        failure = MediaSourceService::fileActionFailureOf(std::current_exception());
    }
    const Pair pair = sentenceOf(failure);
    // Copies the literal into a QString, reading up to its terminating zero.
    return QString::fromUtf16(turkish ? pair.turkish : pair.english);
}

QString fileActionErrorText(const std::exception_ptr &error, const AppLocalizations &l10n)
{
    return fileActionErrorText(error, l10n.isTurkish());
}

} // namespace zelvo
