/*
 * Builds the text that screens show from raw values such as run times, dates, language codes and
 * stored labels. Functions that depend on the language take the catalogue and choose between an
 * English and a Turkish text through its pick call, English first. Dates take their pattern from
 * pick and their AM/PM text from a locale made of the catalogue's name. The static tables and
 * patterns are built on first use and only read afterwards, so calls don't affect one another.
 * parseRuntime goes the other way and reads a source's run time into seconds.
 */
#include "data/formatting.h"

#include "l10n/applocalizations.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace zelvo {

namespace {

QLocale localeOf(const AppLocalizations &l)
{
    return QLocale(l.localeName());
}

// An empty set gives an empty string, so explainLang tests for that before it writes a heading in
// front of the names.
QString langNames(const AppLocalizations &l, const LangSet &codes)
{
    QStringList names;
    names.reserve(codes.size());
    for (const QString &code : codes)
        names += langName(l, code);
    return names.join(QLatin1String(", "));
}

} // namespace

QString langName(const AppLocalizations &l, const QString &code)
{
    struct Names {
        const char *en;
        const char *tr;
    };
    // Keys are lower case and the lookup is exact, so "TR" isn't found here and comes back as "TR"
    // instead of "Turkish". The names are UTF-8 bytes, which is why they are converted with
    // fromUtf8 below.
    static const QHash<QString, Names> names{
        {QStringLiteral("orig"), {"Original language", "Orijinal dil"}},
        {QStringLiteral("multi"), {"Multiple", "Çoklu"}},
        {QStringLiteral("tr"), {"Turkish", "Türkçe"}},
        {QStringLiteral("en"), {"English", "İngilizce"}},
        {QStringLiteral("de"), {"German", "Almanca"}},
        {QStringLiteral("fr"), {"French", "Fransızca"}},
        {QStringLiteral("es"), {"Spanish", "İspanyolca"}},
        {QStringLiteral("it"), {"Italian", "İtalyanca"}},
        {QStringLiteral("pt"), {"Portuguese", "Portekizce"}},
        {QStringLiteral("ru"), {"Russian", "Rusça"}},
        {QStringLiteral("ar"), {"Arabic", "Arapça"}},
        {QStringLiteral("nl"), {"Dutch", "Felemenkçe"}},
        {QStringLiteral("pl"), {"Polish", "Lehçe"}},
        {QStringLiteral("ja"), {"Japanese", "Japonca"}},
        {QStringLiteral("ko"), {"Korean", "Korece"}},
        {QStringLiteral("zh"), {"Chinese", "Çince"}},
        {QStringLiteral("hi"), {"Hindi", "Hintçe"}},
        {QStringLiteral("fa"), {"Persian", "Farsça"}},
        {QStringLiteral("ku"), {"Kurdish", "Kürtçe"}},
        {QStringLiteral("az"), {"Azerbaijani", "Azerice"}},
        {QStringLiteral("el"), {"Greek", "Yunanca"}},
        {QStringLiteral("sv"), {"Swedish", "İsveççe"}},
    };
    const auto it = names.constFind(code);
    if (it == names.cend())
        return code.toUpper();
    return l.pick(QString::fromUtf8(it->en), QString::fromUtf8(it->tr));
}

QString SectionL10n::label(Section section, const AppLocalizations &l)
{
    switch (section) {
    case Section::live:
        return l.pick(QStringLiteral("Live TV"), QStringLiteral("Canlı TV"));
    case Section::movies:
        return l.pick(QStringLiteral("Movies"), QStringLiteral("Filmler"));
    case Section::series:
        // Leaves the switch so that the return below serves this value and also one outside the
        // enum. Without a default label, compilers can warn when a new enumerator isn't handled.
        break;
    }
    return l.pick(QStringLiteral("Series"), QStringLiteral("Diziler"));
}

QString AppThemeVariantL10n::label(AppThemeVariant variant, const AppLocalizations &l)
{
    switch (variant) {
    case AppThemeVariant::black:
        return l.pick(QStringLiteral("Black"), QStringLiteral("Siyah"));
    case AppThemeVariant::dark:
        return l.pick(QStringLiteral("Graphite"), QStringLiteral("Grafit"));
    case AppThemeVariant::light:
        break;
    }
    return l.pick(QStringLiteral("Light"), QStringLiteral("Açık"));
}

QString AppThemeVariantL10n::subtitle(AppThemeVariant variant, const AppLocalizations &l)
{
    switch (variant) {
    case AppThemeVariant::black:
        return l.pick(QStringLiteral("True black, ideal for OLED screens"),
                      QStringLiteral("Tam siyah, OLED ekranlar için ideal"));
    case AppThemeVariant::dark:
        return l.pick(QStringLiteral("Soft dark gray, easier on the eyes in a lit room"),
                      QStringLiteral("Yumuşak koyu gri, aydınlık odada gözü daha az yorar"));
    case AppThemeVariant::light:
        break;
    }
    return l.pick(QStringLiteral("Light background for daytime use"),
                  QStringLiteral("Gündüz kullanımı için açık zemin"));
}

QString qualityLabel(const AppLocalizations &l, const QString &label)
{
    static const QLatin1String standart("Standart");
    // The comparison is case-sensitive and looks at the start only. "Standart HD" becomes
    // "Standard HD", with what follows the word kept as it is.
    if (l.isTurkish() || !label.startsWith(standart))
        return label;
    return QStringLiteral("Standard") + QStringView(label).mid(standart.size()).toString();
}

QString formatRuntime(const AppLocalizations &l, std::chrono::milliseconds duration)
{
    // Truncates, so 59,999 ms counts as 59 seconds and stays in the seconds branch.
    const qint64 s = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    if (s < 60) {
        // Zero, negative and sub-second durations show as 1 second.
        const QString n = QString::number(qMax<qint64>(1, s));
        return l.pick(n + QLatin1String(" sec"), n + QLatin1String(" sn"));
    }
    // Rounding comes before the hour test, so 3570 s gives 3600 / 60 = 60 minutes and reads "1 h",
    // not "60 min". 5370 s gives 90 and reads "1 h 30 min".
    const qint64 m = (s + 30) / 60; // nearest minute, halves up
    if (m < 60) {
        const QString n = QString::number(m);
        return l.pick(n + QLatin1String(" min"), n + QLatin1String(" dk"));
    }
    const QString h = QString::number(m / 60);
    const qint64 r = m % 60;
    if (r == 0)
        return l.pick(h + QLatin1String(" h"), h + QLatin1String(" sa"));
    const QString rest = QString::number(r);
    return l.pick(h + QLatin1String(" h ") + rest + QLatin1String(" min"),
                  h + QLatin1String(" sa ") + rest + QLatin1String(" dk"));
}

QString formatDuration(double seconds)
{
    // NaN fails the comparison too and counts as 0.
    const qint64 total = seconds > 0 ? qint64(seconds) : 0;
    const qint64 h = total / 3600;
    // Minutes are taken modulo 60 because the hours go in front: 3725 s gives 62 % 60 = 2 minutes
    // and 5 seconds, so "02:05" here and "1:02:05" in the end.
    const QString ms = QStringLiteral("%1:%2")
                           .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(total % 60, 2, 10, QLatin1Char('0'));
    return h > 0 ? QString::number(h) + QLatin1Char(':') + ms : ms;
}

std::optional<std::chrono::seconds> parseRuntime(const QVariant &seconds, const QString &text)
{
    // Needs all three fields, so "1:45" matches neither pattern and gives no run time. Minutes and
    // seconds may have one digit but can't exceed 59.
    static const QRegularExpression clock(QStringLiteral(R"(\A(\d{1,3}):([0-5]?\d):([0-5]?\d)\z)"));
    // The unit is optional: a bare "95" counts as minutes, like "95 min" or "95 dk.".
    static const QRegularExpression minutes(
        QStringLiteral(R"(\A(\d{1,4})\s*(?:min|mins|minutes|dk|dakika)?\.?\z)"),
        QRegularExpression::CaseInsensitiveOption);

    // Going through text lets the integer 5400 and the string " 5400 " read alike. A null value
    // becomes an empty text, which fails the conversion and leaves the decision to the text
    // argument.
    const QString secondsText = seconds.isNull() ? QString() : seconds.toString().trimmed();
    bool ok = false;
    const qint64 value = secondsText.toLongLong(&ok);
    // Zero or a negative number counts as no answer, so the text still gets its chance.
    if (ok && value > 0)
        return std::chrono::seconds(value);

    const QString t = text.trimmed();
    if (const QRegularExpressionMatch m = clock.match(t); m.hasMatch()) {
        // "1:45:00" gives 3600 + 2700 + 0 = 6300 seconds.
        const qint64 total =
            m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60 + m.captured(3).toLongLong();
        if (total > 0)
            return std::chrono::seconds(total);
        // "0:00:00" means no known run time rather than a length of zero.
        return std::nullopt;
    }
    if (const QRegularExpressionMatch m = minutes.match(t); m.hasMatch()) {
        const qint64 n = m.captured(1).toLongLong();
        // "95 min" gives 5700 seconds, while "0 min" falls through to no value.
        if (n > 0)
            return std::chrono::seconds(n * 60);
    }
    return std::nullopt;
}

// The patterns of the date formatter's skeletons "jm" and "yMd".
QString formatTime(const AppLocalizations &l, const QDateTime &time)
{
    // The AP mark switches h to the 12-hour clock: 15:05 reads "3:05 PM" with an English locale
    // and "15:05" with the Turkish pattern.
    return localeOf(l).toString(time, l.pick(QStringLiteral("h:mm AP"), QStringLiteral("HH:mm")));
}

QString formatDate(const AppLocalizations &l, const QDateTime &time)
{
    return localeOf(l).toString(time, l.pick(QStringLiteral("M/d/yyyy"), QStringLiteral("dd.MM.yyyy")));
}

QString formatShortDateTime(const AppLocalizations &l, const QDateTime &time)
{
    // Leaves out the year: 7 March at 15:05 reads "3/7 3:05 PM" or "07.03 15:05".
    return localeOf(l).toString(time, l.pick(QStringLiteral("M/d h:mm AP"), QStringLiteral("dd.MM HH:mm")));
}

QString recentLabel(const AppLocalizations &l, const QString &label)
{
    // The whole label has to match, so a title that merely contains such a piece is left alone.
    // The stored form is already the Turkish one, so only other languages rewrite it: "S2 · B5"
    // becomes "S2 · E5".
    static const QRegularExpression stored(QStringLiteral(R"(\AS(\d+) · B(\d+)\z)"));
    const QRegularExpressionMatch m = stored.match(label);
    if (!m.hasMatch() || l.isTurkish())
        return label;
    return QLatin1Char('S') + m.captured(1) + QStringLiteral(" · E") + m.captured(2);
}

QString castList(const QString &text)
{
    QStringList names;
    for (const QString &part : text.split(QLatin1Char(','))) {
        // Trims the name and shrinks inner runs of white space to one space; a part of blanks
        // alone ends up empty and is dropped.
        const QString name = part.simplified();
        if (!name.isEmpty())
            names += name;
    }
    return names.join(QLatin1String(", "));
}

QString upperFor(const QString &localeName, const QString &text)
{
    static const QRegularExpression separator(QStringLiteral("[-_]"));
    // Keeps the part before the first separator, so "tr_TR" and "tr-TR" both give "tr".
    const QString language = localeName.section(separator, 0, 0).toLower();
    if (language == QLatin1String("tr") || language == QLatin1String("az")) {
        QString dotted = text;
        // Has to come before toUpper, which ignores the locale and would turn i into a dotless I.
        // With it "izmir" becomes "İZMİR"; the dotless ı needs no help, since its capital is the
        // plain I.
        dotted.replace(QLatin1Char('i'), QChar(0x0130));
        return dotted.toUpper();
    }
    return text.toUpper();
}

QString UpperL10n::upper(const AppLocalizations &l, const QString &text)
{
    return upperFor(l.localeName(), text);
}

QString keepPhrases(const QString &text)
{
    static const QString dot = QStringLiteral(" · ");
    const QStringList pieces = text.split(dot);
    // Fewer than four phrases means at most two separators; such a line is returned untouched.
    if (pieces.size() < 4)
        return text;
    QString out = pieces.first();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QStringView piece = pieces[i];
        // Blanks left at the start of a phrase would sit after the no-break space and allow a line
        // break there, so they are removed.
        while (!piece.isEmpty() && piece.first().isSpace())
            piece = piece.mid(1);
        // The space before the dot stays an ordinary one and is the place where the line may
        // break; the one after it is a no-break space.
        out += QStringLiteral(" ·\u00A0") + piece.toString();
    }
    return out;
}

// The verdict comes first, then the known facts, and the origin of those facts last. Without info,
// or with an empty one, the verdict is the only line.
QString explainLang(const AppLocalizations &l, const std::optional<LangInfo> &info, LangMatch match)
{
    QStringList lines;
    switch (match) {
    case LangMatch::match:
        lines += l.pick(QStringLiteral("Matches your preferences."), QStringLiteral("Tercihlerinize uyuyor."));
        break;
    case LangMatch::unknown:
        lines += l.pick(
            QStringLiteral("Audio/subtitle info isn't fully known. Once you open the title, the actual "
                           "audio and subtitle tracks are read and the badge is updated."),
            QStringLiteral("Dil/altyazı bilgisi tam bilinmiyor. İçeriği bir kez açınca gerçek ses ve "
                           "altyazı izleri okunur ve işaret güncellenir."));
        break;
    case LangMatch::mismatch:
        lines += l.pick(QStringLiteral("Doesn't match your preferences."),
                        QStringLiteral("Tercihlerinize uymuyor."));
        break;
    }
    if (!info || info->isEmpty())
        return lines.join(QLatin1Char('\n'));

    if (info->native)
        lines += l.pick(QStringLiteral("Local / original-language production."),
                        QStringLiteral("Yerli / orijinal dilde yapım."));
    if (!info->audio.isEmpty())
        lines += l.pick(QStringLiteral("Audio: "), QStringLiteral("Ses: ")) + langNames(l, info->audio);
    if (!info->audioNot.isEmpty())
        lines += l.pick(QStringLiteral("Audio not in: "), QStringLiteral("Şu dillerde ses yok: "))
            + langNames(l, info->audioNot);
    // A missing subtitle list is reported as "none" only if real tracks were read. For an estimate
    // from the title it proves nothing, so the line is left out.
    if (!info->subtitles.isEmpty())
        lines += l.pick(QStringLiteral("Subtitles: "), QStringLiteral("Altyazı: ")) + langNames(l, info->subtitles);
    else if (info->fromTracks)
        lines += l.pick(QStringLiteral("Subtitles: none"), QStringLiteral("Altyazı: yok"));
    lines += info->fromTracks
        ? l.pick(QStringLiteral("Source: actual tracks read by the player."),
                 QStringLiteral("Kaynak: oynatıcıdan okunan gerçek izler."))
        : l.pick(QStringLiteral("Source: title / category info (estimated)."),
                 QStringLiteral("Kaynak: başlık / kategori bilgisi (tahmini)."));
    return lines.join(QLatin1Char('\n'));
}

} // namespace zelvo
