/*
 * Tries a WebDAV sign-in at an address given as text, building a client only once the address has
 * passed the https test and turning an exception during the check into unreachable.
 */
#include "features/mediasources/mediasourceservice.h"

#include "homenet/webdav/webdavclient.h"

#include <QUrl>

namespace zelvo {

namespace {

constexpr int kOutsideCheckMs = 12000;

} // namespace

QCoro::Task<WebdavCheck> MediaSourceService::checkOutside(QString address, QString user, QString password)
{
    const QUrl url(address.trimmed());
    // A sign-in to an outside address goes over https only.
    if (!RemoteEndpoint::isSecureUrl(url))
        co_return WebdavCheck::insecure;
    // Only scheme, host and an explicit port go into the base; the decoded path is handed to the
    // check separately, with "/" for none.
    QUrl base;
    base.setScheme(url.scheme());
    base.setHost(url.host());
    if (url.port() != -1)
        base.setPort(url.port());
    WebdavOptions options;
    options.username = user;
    options.password = password;
    WebdavClient client(base, options);
    const QString path = url.path(QUrl::FullyDecoded).isEmpty() ? QStringLiteral("/") : url.path(QUrl::FullyDecoded);
    WebdavCheck result = WebdavCheck::unreachable;
    try {
        result = co_await client.check(path, kOutsideCheckMs);
    } catch (...) {
        result = WebdavCheck::unreachable;
    }
    client.close();
    co_return result;
}

} // namespace zelvo
