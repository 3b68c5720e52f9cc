/*
 * Brings loose text into forms fit for lookups: ids become "tt" with zero-padded digits, release
 * names become bare titles. Ids from a JSON block pass through the same normaliser as plain text,
 * so both end in one form. The functions keep nothing between calls but their compiled patterns.
 */
#include "features/ratings/titlehelpers.h"

#include <QJsonValue>
#include <QRegularExpression>

namespace zelvo {

namespace {

// Providers may send the id as a number. With 17 significant digits 133093 prints as "133093", not
// in exponent form, so the digit pattern can match. Other JSON types give an empty text, which
// normalises to none.
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

} // namespace

std::optional<QString> normalizeImdbId(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral(R"(^(?:tt)?(\d{1,10})$)"));
    static const QRegularExpression inside(QStringLiteral(R"(\btt(\d{7,10})\b)"));
    static const QRegularExpression zeros(QStringLiteral("^0+$"));
    const QString folded = text.trimmed().toLower();
    QRegularExpressionMatch match = whole.match(folded);
    // Bare digits count only when they are the whole text; inside a longer text the "tt" and at
    // least seven digits are required, so a stray number is not taken for an id.
    if (!match.hasMatch())
        match = inside.match(folded);
    if (!match.hasMatch())
        return std::nullopt;
    const QString digits = match.captured(1);
    if (zeros.match(digits).hasMatch())
        return std::nullopt;
    // Pads but never shortens: "133093" becomes "tt0133093", while eight or more digits stay as
    // they are, leading zeros included.
    return QStringLiteral("tt") + digits.rightJustified(7, QLatin1Char('0'));
}

std::optional<QString> imdbIdFromInfo(const QJsonObject &info)
{
    // The presence of the key decides, not its value: a null "imdb_id" gives none even when
    // "imdbid" is filled.
    const QJsonValue id = info.contains(QLatin1String("imdb_id")) ? info.value(QLatin1String("imdb_id"))
                                                                   : info.value(QLatin1String("imdbid"));
    return normalizeImdbId(textOf(id));
}

QString cleanTitle(const QString &title)
{
    // Plain (ASCII) word boundaries: ü and ı count as non-word characters.
    static const QRegularExpression brackets(QStringLiteral(R"([\(\[].*?[\)\]])"));
    static const QRegularExpression years(QStringLiteral(R"(\b(19|20)\d{2}\b)"));
    static const QRegularExpression quality(
        QStringLiteral(R"(\b(2160p|1080p|720p|480p|4k|uhd|fhd|hd|sd|web[- ]?dl|web[- ]?rip|blu[- ]?ray|)"
                       R"(bd[- ]?rip|hd[- ]?rip|x264|x265|hevc|hdr|10bit|aac|ac3)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dubbing(
        QStringLiteral(u"\\b(t[üu]rk[çc]e|dublaj|altyaz[ıi]l[ıi]?|multi|dual|tr|en)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression separators(QStringLiteral(R"([_\.\-]+)"));
    QString text = title;
    const QString space(QLatin1Char(' '));
    // Separators go last because the quality pattern needs the hyphen of "WEB-DL".
    // "The.Matrix.1999.1080p.WEB-DL" loses the year, then the two quality words, then its dots,
    // and ends as "The Matrix". A title that is only a year, such as "1917", comes out empty.
    for (const QRegularExpression *pattern : {&brackets, &years, &quality, &dubbing, &separators})
        text.replace(*pattern, space);
    return text.simplified();
}

} // namespace zelvo
