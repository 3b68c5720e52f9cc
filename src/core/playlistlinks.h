#pragma once

#include <QMap>
#include <QString>
#include <QStringView>
#include <optional>

namespace zelvo {

// Pure helpers that take pasted playlist links apart and judge them. They
// keep no state and never fail. Their results feed the identity that other
// devices derive from a link, so every character of their output counts.

// A link with the request headers written after its "|".
struct PipeHeaders {
    QString link;                    // the bare link, trimmed
    QMap<QString, QString> headers;  // "User-Agent", "Referer", "Origin", "Cookie"
};

// The Xtream-style login found inside a playlist link.
struct XtreamLogin {
    QString base;     // scheme://host[:port][/prefix], no trailing "/"
    QString username; // as written in the link, not trimmed
    QString password;
    bool operator==(const XtreamLogin &) const = default;
};

PipeHeaders splitPipeHeaders(const QString &link);

// true: an M3U playlist; false: an Xtream-style login; none: cannot tell.
std::optional<bool> isM3uAccountLink(const QString &text);

// These three take the link as stored with the account (without pipe
// headers); callers split a pasted link first.
std::optional<XtreamLogin> xtreamLoginOfM3uLink(const QString &link);
QString canonicalM3uLink(const QString &link);
bool m3uLinkHasSecret(const QString &link);

// Whether a path segment looks like an access token.
bool isTokenLikeSegment(QStringView segment);

} // namespace zelvo
