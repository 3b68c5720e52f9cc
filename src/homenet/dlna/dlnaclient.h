#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QUdpSocket;

namespace zelvo {

// One SSDP answer (to a search, or an announcement); its location is its
// identity.
struct SsdpDevice {
    QString location; // never empty
    std::optional<QString> usn;
    std::optional<QString> server;
    // The address the answer came from, when the reader knows it.
    std::optional<QHostAddress> source = std::nullopt;

    // The USN up to its first "::", the whole USN without one.
    std::optional<QString> udn() const;
    bool operator==(const SsdpDevice &other) const { return location == other.location; }
};

// A described media server.
struct DlnaServer {
    QString name;       // friendlyName, trimmed; "DLNA" without the element
    QString udn;        // empty when missing
    QString controlUrl; // absolute URL of the ContentDirectory control point

    bool operator==(const DlnaServer &) const = default;
};

// One DIDL-Lite entry.
struct DlnaItem {
    QString id;
    QString title;
    bool isContainer = false;
    std::optional<QString> url; // never for a container
    std::optional<qint64> size;
    std::optional<std::chrono::milliseconds> duration;
    std::optional<QString> artUrl;
    std::optional<QString> upnpClass;
    QStringList captionUrls;

    bool operator==(const DlnaItem &) const = default;
};

// What browse raises: a page that is not valid under its charset
// ("decode"), or a character reference beyond U+10FFFF ("reference", also
// thrown by the text rules themselves).
class DlnaException : public std::exception {
public:
    explicit DlnaException(QString code);
    const QString &code() const { return _code; }
    QString toString() const { return QStringLiteral("DlnaException(") + _code + QLatin1Char(')'); }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _code;
    QByteArray _what;
};

// The client of UPnP/DLNA media servers for one operation or one LAN scan:
// SSDP search, device descriptions, ContentDirectory browsing. XML is read
// with a few lenient text rules, not a parser: servers in the wild send
// text no strict parser takes, and an element's prefix is simply part of
// its name.
class DlnaClient {
public:
    using SocketFactory = std::function<std::unique_ptr<QUdpSocket>()>;

    // `client`: the HTTP client to use; none: the client makes its own.
    explicit DlnaClient(QNetworkAccessManager *client = nullptr);
    ~DlnaClient();
    DlnaClient(const DlnaClient &) = delete;
    DlnaClient &operator=(const DlnaClient &) = delete;

    // Drops the open connections of a client this one made.
    void close();

    // Process-wide: yields the bound UDP socket of a search (IPv4 wildcard,
    // a port of the system's choice, address reuse, multicast hop limit 1).
    static SocketFactory bindSearchSocket;

    // The M-SEARCH request, seven CR LF lines, UTF-8.
    static QByteArray mSearch(const QString &searchTarget,
                              const QString &host = QStringLiteral("239.255.255.250:1900"), int mx = 2);
    // None without a non-empty LOCATION header.
    static std::optional<SsdpDevice> parseSsdp(const QString &text);
    // Multicast search for ContentDirectory services: three sends 120 ms
    // apart, then `window` of listening; devices in the order first heard,
    // each with the address it answered from, at most kMaxSearchDevices
    // locations. Never fails.
    QCoro::Task<QList<SsdpDevice>> discover(std::chrono::milliseconds window);
    // Never fails: none for any fault on the way.
    QCoro::Task<std::optional<DlnaServer>> describe(QString location,
                                                    std::chrono::milliseconds timeout = std::chrono::seconds(8));
    static std::optional<DlnaServer> parseDeviceDescription(const QString &xml, const QUrl &uri);

    // The direct children of an object, at most 2000, pages in order and
    // each page's containers before its items. A page that fails ends the
    // listing with what came before. Throws DlnaException for a page it
    // cannot read, and listing::LimitError when the pages together pass the
    // listing limits (listinglimits.h) or its deadline; pages are read on a
    // worker thread.
    QCoro::Task<QList<DlnaItem>> browse(QString controlUrl, QString objectId);
    static QList<DlnaItem> parseDidl(const QString &didl);
    static QStringList captionUrlsOf(const QString &item);
    // ".../MediaItems/<n>.<ext>" → ".../Captions/<n>.srt"; none otherwise.
    static std::optional<QString> miniDlnaCaptionUrl(const QString &mediaUrl);

    // The limit of one Browse exchange (12 s).
    void setPageTimeoutMs(int ms) { _pageTimeoutMs = ms; }
    // The limit of one whole browse, every page included (listing::deadline).
    void setListingTimeoutMs(int ms) { _listingTimeoutMs = ms; }
    // Whether a link from a server is one to fetch or show: http or https
    // with a host.
    static bool isWebLink(const QString &text);

    static constexpr int kMaxDescriptionBytes = 262144;
    static constexpr int kMaxEntries = 2000;
    static constexpr int kRequestedCount = 200;
    static constexpr int kMaxSearchDevices = 256;
    // What the HTTP client may hold of an answer not read yet: a server
    // that sends faster than the answer is read waits, not memory.
    static constexpr qint64 kReadBufferBytes = 1024 * 1024;

    struct _Res {
        QString url;
        std::optional<qint64> size;
        std::optional<std::chrono::milliseconds> duration;
        bool operator==(const _Res &) const = default;
    };
    using Attrs = QHash<QString, QString>;

    static QString _itemTitle(const QString &item, const std::optional<QString> &url);
    static std::optional<_Res> _firstRes(const QString &item);
    static std::optional<std::chrono::milliseconds> _parseDuration(const std::optional<QString> &text);
    static bool _isCaptionRes(const Attrs &attrs);
    static QByteArray _browseBody(const QString &objectId, int startIndex);
    // A page's text by the charset of its Content-Type, else by its XML
    // declaration, else UTF-8; strict: an invalid byte throws "decode".
    static QString _decodePage(const QByteArray &body, const QByteArray &contentType);

    // The text rules. Element names match without regard to case and end
    // at a word boundary.
    static QStringList _blocks(const QString &text, const QString &name);
    static std::optional<QString> _tagText(const QString &text, const QString &name);
    static QString _unescape(const QString &text);
    static QString _esc(const QString &text);
    static Attrs _attrs(const QString &text);

    // One Browse answer as read on the worker: its entries and counters, or
    // the error reading it raised.
    struct _Page {
        bool hasResult = false;
        QList<DlnaItem> entries;
        std::optional<int> returned;
        std::optional<int> total;
        std::exception_ptr error;
    };
    static _Page _readPage(QByteArray body, QByteArray contentType);

private:
    QCoro::Task<std::optional<QByteArray>> _fetchDescription(QUrl uri, int timeoutMs);

    std::unique_ptr<QNetworkAccessManager> _own;
    QNetworkAccessManager *_client;
    int _pageTimeoutMs = 12000;
    int _listingTimeoutMs;
};

} // namespace zelvo
