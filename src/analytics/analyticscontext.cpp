/*
 * Gathers the values that describe the device in usage statistics. detect() derives them from the
 * television build name and the system language, using static helpers that reduce their input to a
 * small fixed set of words.
 */
#include "analytics/analyticscontext.h"

#include <QLocale>
#include <QStringList>

namespace zelvo {

const QString AnalyticsContext::kReleaseChannel;

AnalyticsContext::AnalyticsContext(QString platform, QString deviceClass, QString channel,
                                   QString lang, std::optional<QString> tvPlatform)
    : _platform(std::move(platform))
    , _deviceClass(std::move(deviceClass))
    , _channel(std::move(channel))
    , _lang(std::move(lang))
    , _tvPlatform(std::move(tvPlatform))
{
}

AnalyticsContext AnalyticsContext::detect(bool desktop, std::optional<QString> tvBuild)
{
    std::optional<QString> tvPlatform;
    if (tvBuild == QLatin1String("tizen"))
        tvPlatform = QStringLiteral("tizen");
    else if (tvBuild == QLatin1String("android-tv"))
        tvPlatform = QStringLiteral("android_tv");
    // Phones and tablets are not part of this build: without a television
    // build the only caller is the desktop entry.
    Q_ASSERT(tvBuild || desktop);
    Q_UNUSED(desktop);
    // Any television build name counts as "tv", even one platformFor does not know. Such a name
    // leaves tvPlatform empty and reports the operating system as platform.
    const QString deviceClass = tvBuild ? QStringLiteral("tv") : QStringLiteral("desktop");
    return AnalyticsContext(platformFor(tvBuild), deviceClass, channelFor(),
                            langFor(QLocale::languageToCode(QLocale::system().language())),
                            tvPlatform);
}

QString AnalyticsContext::platformFor(const std::optional<QString> &tvBuild)
{
    // An empty optional equals no string, so the desktop case falls through both tests.
    if (tvBuild == QLatin1String("tizen"))
        return QStringLiteral("tizen");
    if (tvBuild == QLatin1String("android-tv"))
        return QStringLiteral("android_tv");
    // The operating system the desktop build really runs on.
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    // Any system other than Windows and macOS ends up here.
    return QStringLiteral("linux");
#endif
}

QString AnalyticsContext::channelFor(const QString &releaseChannel)
{
    static const QStringList testChannels{QStringLiteral("test"), QStringLiteral("testflight"),
                                          QStringLiteral("internal"), QStringLiteral("profile"),
                                          QStringLiteral("debug")};
    // The match is exact and case-sensitive: "debug" gives "test", while "Debug" or an unknown
    // name gives "store".
    return testChannels.contains(releaseChannel) ? QStringLiteral("test") : QStringLiteral("store");
}

QString AnalyticsContext::langFor(const QString &languageCode)
{
    // The whole code must match after lowering: "TR" gives "tr", but "en-US" gives "other", as
    // does "de".
    const QString code = languageCode.toLower();
    if (code == QLatin1String("tr") || code == QLatin1String("en"))
        return code;
    return QStringLiteral("other");
}

} // namespace zelvo
