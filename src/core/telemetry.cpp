/*
 * Forwards crash-report events through four static hooks and sorts server addresses into coarse
 * classes. A hook that is unset drops its call, so code may report before a reporter exists.
 * Installing a reporter wraps each of its parts in a lambda, and the message wrapper also redacts
 * text on the way out, while the other three pass their arguments on unchanged. The address
 * classification is independent of the hooks and gives a tag value that doesn't contain the host.
 */
#include "core/telemetry.h"

#include "core/redact.h"

#include <QRegularExpression>
#include <QUrl>

namespace zelvo {

void Telemetry::capture(const RedactedError &error, const QString &stack)
{
    if (_capture)
        _capture(error, stack);
}

void Telemetry::tag(const QString &key, const QString &value)
{
    if (_tag)
        _tag(key, value);
}

void Telemetry::breadcrumb(const QString &message, const QString &category)
{
    if (_breadcrumb)
        _breadcrumb(message, category);
}

void Telemetry::message(const QString &message, const QString &fingerprint, const Tags &tags)
{
    if (_message)
        _message(message, fingerprint, tags);
}

void Telemetry::installReporter(Reporter reporter)
{
    // The hook is set even when the reporter left this part empty, so the wrapper tests it again:
    // calling an empty std::function throws.
    _capture = [forward = reporter.captureException](const RedactedError &error, const QString &stack) {
        if (forward)
            forward(error, stack);
    };
    _tag = [forward = reporter.setTag](const QString &key, const QString &value) {
        if (forward)
            forward(key, value);
    };
    _breadcrumb = [forward = reporter.addBreadcrumb](const QString &message, const QString &category) {
        if (forward)
            forward(message, category);
    };
    _message = [forward = reporter.captureMessage](const QString &message, const QString &fingerprint,
                                                   const Tags &tags) {
        if (!forward)
            return;
        // Only values are redacted; keys go out as given.
        Tags redacted;
        for (auto it = tags.cbegin(); it != tags.cend(); ++it)
            redacted.insert(it.key(), redactUrls(it.value()));
        // One group per call site, whatever the message holds.
        forward(redactUrls(message), QStringList{fingerprint}, redacted);
    };
}

void Telemetry::reset()
{
    _capture = nullptr;
    _tag = nullptr;
    _breadcrumb = nullptr;
    _message = nullptr;
    reporterRunning = false;
}

QString Telemetry::hostClass(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid())
        return QStringLiteral("invalid");
    const QString host = parsed.host().toLower();
    // A text without a scheme, such as "example.com/list", parses as a relative path and ends
    // here.
    if (host.isEmpty())
        return QStringLiteral("invalid");
    const QString prefix = parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        ? QStringLiteral("https")
        : QStringLiteral("http");
    return prefix + QLatin1Char('-') + _hostKind(host);
}

// Expects a lower-case host without port, since the comparisons are case-sensitive.
QString Telemetry::_hostKind(const QString &host)
{
    static const QRegularExpression ipv4(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.\\d{1,3}\\.\\d{1,3}$"));
    const QString lan = QStringLiteral("lan");
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".local"))
        || host.endsWith(QLatin1String(".lan")) || host.endsWith(QLatin1String(".home.arpa")))
        return lan;
    const QRegularExpressionMatch quad = ipv4.match(host);
    if (quad.hasMatch()) {
        const int a = quad.captured(1).toInt();
        const int b = quad.captured(2).toInt();
        const bool local = a == 10 || a == 127 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168)
            || (a == 169 && b == 254) || (a == 100 && b >= 64 && b <= 127);
        return local ? lan : QStringLiteral("ip");
    }
    // Names must leave before the prefix tests below, or "fd.example.com" would count as a local
    // IPv6 address.
    if (!host.contains(QLatin1Char(':')))
        return QStringLiteral("domain");
    // Textual forms of fc00::/7 and fe80::/10: "fe80::1" matches "fe8", while "2001:db8::1"
    // matches none.
    static const QStringList localV6{QStringLiteral("fc"), QStringLiteral("fd"), QStringLiteral("fe8"),
                                     QStringLiteral("fe9"), QStringLiteral("fea"), QStringLiteral("feb")};
    if (host == QLatin1String("::1"))
        return lan;
    for (const QString &start : localV6) {
        if (host.startsWith(start))
            return lan;
    }
    return QStringLiteral("ip");
}

} // namespace zelvo
