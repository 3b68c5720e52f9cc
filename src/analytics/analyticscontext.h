#pragma once

#include <QString>
#include <optional>

namespace zelvo {

// The device as usage statistics describe it. Immutable.
class AnalyticsContext {
public:
    AnalyticsContext(QString platform, QString deviceClass, QString channel, QString lang,
                     std::optional<QString> tvPlatform = {});

    // tvBuild: "tizen" or "android-tv" for a television build. Without it
    // the caller is the desktop entry and desktop is true.
    static AnalyticsContext detect(bool desktop = false, std::optional<QString> tvBuild = {});

    // "tizen", "android_tv" or, for the desktop build, the operating system
    // it runs on: "windows", "macos" or "linux".
    static QString platformFor(const std::optional<QString> &tvBuild);
    // "test" for a test build's release channel, else "store".
    static QString channelFor(const QString &releaseChannel = kReleaseChannel);
    // "tr", "en" or "other" for a language code.
    static QString langFor(const QString &languageCode);

    // The build's release-channel name: empty in this build.
    static const QString kReleaseChannel;

    const QString &platform() const { return _platform; }
    const QString &deviceClass() const { return _deviceClass; }
    const QString &channel() const { return _channel; }
    const QString &lang() const { return _lang; }
    const std::optional<QString> &tvPlatform() const { return _tvPlatform; }

private:
    QString _platform;
    QString _deviceClass;
    QString _channel;
    QString _lang;
    std::optional<QString> _tvPlatform;
};

} // namespace zelvo
