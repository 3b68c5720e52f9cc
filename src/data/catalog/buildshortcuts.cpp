// The cheap tests that let the catalogue build skip its regular expressions.
#include "data/catalog/catalogbuild.h"

namespace zelvo {

bool _mayHaveYear(QStringView name)
{
    auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    for (qsizetype i = 0; i + 3 < name.size(); ++i) {
        const char16_t a = name[i].unicode();
        const char16_t b = name[i + 1].unicode();
        if (((a == u'1' && b == u'9') || (a == u'2' && b == u'0')) && digit(name[i + 2]) && digit(name[i + 3]))
            return true;
    }
    return false;
}

bool _mayHintLanguage(QStringView searchForm)
{
    // The words that langHintFrom's patterns all hold one of. None holds a
    // space or a '|', so a match in its joined text has its word wholly in
    // the name or in one category's name. One pass over the text, the
    // word's first letter choosing the words to try.
    auto at = [&](qsizetype i, QStringView word) { return searchForm.mid(i).startsWith(word); };
    for (qsizetype i = 0; i < searchForm.size(); ++i) {
        switch (searchForm[i].unicode()) {
        case u'd':
            if (at(i, u"dub") || at(i, u"dual") || at(i, u"dil"))
                return true;
            break;
        case u's':
            if (at(i, u"sub"))
                return true;
            break;
        case u'a':
            if (at(i, u"altyazi"))
                return true;
            break;
        case u'v':
            if (at(i, u"vostfr"))
                return true;
            break;
        case u'm':
            if (at(i, u"multi"))
                return true;
            break;
        case u'y':
            if (at(i, u"yerli") || at(i, u"yesilcam"))
                return true;
            break;
        case u't':
            if (at(i, u"turk"))
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace zelvo
