#include "ui/player/onlinesubs.h"

#include <QRegularExpression>

#ifndef ZELVO_OPENSUBTITLES_KEY
#define ZELVO_OPENSUBTITLES_KEY ""
#endif

namespace zelvo {

namespace {

class InertSubtitleServices : public SubtitleServices {
public:
    QCoro::Task<void> load() override { co_return; }
    QString ownOpenSubtitlesKey() const override { return {}; }
    QString subSourceKey() const override { return {}; }
    QCoro::Task<std::optional<FetchedSubtitle>> autoFind(SubtitleQuery) override { co_return std::nullopt; }
};

std::unique_ptr<SubtitleServices> &subtitleServicesSlot()
{
    static std::unique_ptr<SubtitleServices> services;
    return services;
}

} // namespace

bool SubtitleServices::any() const
{
    return !ownOpenSubtitlesKey().trimmed().isEmpty() || !builtInOpenSubtitlesKey().isEmpty()
        || !subSourceKey().trimmed().isEmpty();
}

SubtitleServices &SubtitleServices::instance()
{
    if (!subtitleServicesSlot())
        subtitleServicesSlot() = std::make_unique<InertSubtitleServices>();
    return *subtitleServicesSlot();
}

void SubtitleServices::setInstance(std::unique_ptr<SubtitleServices> services)
{
    // This destroys the previous services, so a reference taken from instance() earlier must not
    // be used afterwards.
    subtitleServicesSlot() = std::move(services);
}

QString builtInOpenSubtitlesKey()
{
    return QStringLiteral(ZELVO_OPENSUBTITLES_KEY).trimmed();
}

QStringList wantedSubtitleLanguages(const LangPrefs &prefs, const QString &appLanguage)
{
    QStringList wanted;
    const QStringList from = prefs.subsRequired.isEmpty() ? QStringList{appLanguage} : prefs.subsRequired;
    for (const QString &code : from) {
        const std::optional<QString> normal = normalizeLangCode(code);
        // Duplicates are found after normalizing; a code that doesn't normalize is dropped.
        if (normal && !wanted.contains(*normal))
            wanted.append(*normal);
    }
    // The test leaves out -1 (not found) and 0 (already first); de, en, tr becomes tr, de, en.
    if (const qsizetype tr = wanted.indexOf(QStringLiteral("tr")); tr > 0)
        wanted.move(tr, 0);
    return wanted;
}

std::optional<int> yearIn(const QString &text)
{
    // Film (1999) gives 1999; Film 19995 gives none, because a digit follows.
    static const QRegularExpression pattern(QStringLiteral(R"((?:^|[\s.()\[\]])((?:19|20)\d\d)(?=$|[\s.()\[\]]))"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

} // namespace zelvo
