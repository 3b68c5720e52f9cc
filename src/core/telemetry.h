#pragma once

#include "core/errors.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

namespace zelvo {

// The crash-report hooks. Each does nothing until a reporter is installed;
// callers hand capture errors already redacted, so no credential or stream
// path can reach a report.
class Telemetry {
public:
    using Tags = QMap<QString, QString>;
    using CaptureHook = std::function<void(const RedactedError &error, const QString &stack)>;
    using TagHook = std::function<void(const QString &key, const QString &value)>;
    using BreadcrumbHook = std::function<void(const QString &message, const QString &category)>;
    using MessageHook =
        std::function<void(const QString &message, const QString &fingerprint, const Tags &tags)>;
    using ReporterMessage =
        std::function<void(const QString &message, const QStringList &fingerprint, const Tags &tags)>;

    // What a crash reporter offers the hooks; any part may be left empty.
    struct Reporter {
        CaptureHook captureException;
        TagHook setTag;
        BreadcrumbHook addBreadcrumb;
        ReporterMessage captureMessage;
    };

    static void capture(const RedactedError &error, const QString &stack = {});
    static void tag(const QString &key, const QString &value);
    static void breadcrumb(const QString &message, const QString &category = {});
    // A message grouped under one fingerprint; the message and every tag
    // value are redacted before they leave.
    static void message(const QString &message, const QString &fingerprint, const Tags &tags = {});

    // Points every hook at the reporter. No reporter runs in this build, so
    // the start-up installs an empty one and the hooks stay without effect.
    static void installReporter(Reporter reporter);
    // Back to the hooks that do nothing (tests).
    static void reset();

    // Tells the settings screen whether a crash reporter runs; cleared by
    // the start-up.
    static inline bool reporterRunning = false;

    // A coarse class of a server address for the tag "profile_host_class":
    // "http-" or "https-" followed by "lan", "ip" or "domain", or "invalid".
    static QString hostClass(const QString &url);

private:
    static QString _hostKind(const QString &host);

    static inline CaptureHook _capture;
    static inline TagHook _tag;
    static inline BreadcrumbHook _breadcrumb;
    static inline MessageHook _message;
};

} // namespace zelvo
