#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace zelvo {

// An absolute "scheme://authority..." URL taken apart after RFC 3986, its
// parts in syntax-based normal form: escapes of unreserved characters
// decoded, other escapes in upper-case hex, characters that may not stand
// in a part percent-encoded (as UTF-8), dot segments removed from the path.
// Playlist links are compared and keyed by this text, so the parser is our
// own rather than QUrl, whose normal form is not pinned down.
struct LinkUrl {
    QString scheme;   // lower case
    QString userInfo; // empty when there is none
    QString host;     // lower case; an IPv6 address without its brackets
    int port = -1;    // -1 when absent or the scheme's default (http 80, https 443)
    QString path;
    QString query;
    bool hasQuery = false; // a "?" was written, even with nothing after it

    // Empty when the text is not such a URL: no "scheme://", a port that is
    // not a number up to 65535, or a host that cannot stand in a URL.
    static std::optional<LinkUrl> parse(QStringView text);

    // The host as it is written in a URL (IPv6 in brackets).
    QString hostForUrl() const;
    // Scheme, "://", host and ":port" when not the default.
    QString origin() const;
    // Path segments after the leading "/", percent-decoded; a trailing "/"
    // gives a trailing empty segment.
    QStringList pathSegments() const;
    // Query parameters percent-decoded ("+" as a blank), in the order of
    // their first appearance; a name given twice keeps its last value.
    QList<QPair<QString, QString>> queryParameters() const;

    // Percent-decodes as UTF-8. Without ok, invalid escapes and malformed
    // UTF-8 are kept or replaced; with ok, they set *ok to false.
    static QString percentDecode(QStringView text, bool plusAsBlank, bool *ok = nullptr);
};

} // namespace zelvo
