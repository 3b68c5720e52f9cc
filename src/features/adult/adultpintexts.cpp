/*
 * Holds the PIN dialog texts as English and Turkish pairs and hands out one side of a pair as a
 * QString. The overloads with a language flag do the work; those without it ask viewsTurkish() on
 * each call and pass the result on. Some texts keep a %1 for the caller to fill, while the wait
 * texts fill in their seconds here.
 */
#include "features/adult/adultpintexts.h"

#include "l10n/applocalizationsdelegate.h"

namespace zelvo {

namespace {

// Points at string literals, which live as long as the program, so a Pair can be returned by value
// without owning anything.
struct Pair {
    const char16_t *english;
    const char16_t *turkish;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new text without a pair. A value outside the enum falls through to two empty strings.
Pair pairOf(AdultPinText text)
{
    switch (text) {
    case AdultPinText::adultPrompt:
        return {u"Enter the PIN for adult content.", u"Yetişkin içerik için PIN'i girin."};
    case AdultPinText::badForm:
        return {u"The PIN must be 4 or 5 digits", u"PIN 4 veya 5 rakam olmalı"};
    case AdultPinText::wrongPin:
        return {u"Wrong PIN", u"PIN yanlış"};
    case AdultPinText::mismatch:
        return {u"The two PINs don't match", u"İki PIN aynı değil"};
    case AdultPinText::forgotManyLink:
        return {u"To remove the PIN, enter the password or the M3U link of one of your saved IPTV accounts.",
                u"PIN'i kaldırmak için kayıtlı IPTV hesaplarınızdan birinin şifresini ya da M3U bağlantısını girin."};
    case AdultPinText::forgotManyPassword:
        return {u"To remove the PIN, enter the password of one of your saved IPTV accounts.",
                u"PIN'i kaldırmak için kayıtlı IPTV hesaplarınızdan birinin şifresini girin."};
    // %1 takes the account name and must stay in both languages, because forgotPinPlan() calls
    // arg() on whichever one is chosen.
    case AdultPinText::forgotOpenLink:
        return {u"To remove the PIN, enter the M3U link of the IPTV account %1.",
                u"PIN'i kaldırmak için %1 hesabının M3U bağlantısını girin."};
    case AdultPinText::forgotOpenPassword:
        return {u"To remove the PIN, enter the password of the IPTV account %1.",
                u"PIN'i kaldırmak için %1 IPTV hesabının şifresini girin."};
    case AdultPinText::wrongLink:
        return {u"Wrong password or link", u"Şifre ya da bağlantı yanlış"};
    case AdultPinText::wrongPassword:
        return {u"Wrong password", u"Şifre yanlış"};
    case AdultPinText::notRemoved:
        return {u"The PIN could not be removed. Try again.", u"PIN kaldırılamadı. Yeniden deneyin."};
    }
    return {u"", u""};
}

// The language of the root views: their catalogue follows the system locale.
bool viewsTurkish()
{
    return AppLocalizationsDelegate::load(resolveAppLocale(QLocale::system()))->isTurkish();
}

} // namespace

QString adultPinText(AdultPinText text, bool turkish)
{
    const Pair pair = pairOf(text);
    // fromUtf16() without a length reads up to the terminating zero, which the literals have.
    return QString::fromUtf16(turkish ? pair.turkish : pair.english);
}

QString adultPinText(AdultPinText text)
{
    return adultPinText(text, viewsTurkish());
}

QString adultPinWaitText(qint64 remainingMs, bool turkish)
{
    // Rounding up keeps the line from showing 0 s while time remains: 1 ms and 1000 ms give 1,
    // 1001 ms gives 2. Zero or negative input gives 0.
    const qint64 seconds = remainingMs <= 0 ? 0 : (remainingMs + 999) / 1000;
    return turkish ? QStringLiteral("Çok fazla yanlış deneme. %1 sn sonra yeniden deneyin.").arg(seconds)
                   : QStringLiteral("Too many wrong tries. Try again in %1 s.").arg(seconds);
}

QString adultPinWaitText(qint64 remainingMs)
{
    return adultPinWaitText(remainingMs, viewsTurkish());
}

} // namespace zelvo
