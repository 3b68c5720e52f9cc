#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace zelvo {

// The size in bytes of the file at an http(s) address, asked without
// downloading it: HEAD, and when that tells nothing a GET of its first byte
// ("range: bytes=0-0") whose "content-range" names the total. Each answer's
// head is waited for at most timeoutMs; no body is read; the client's
// connections are closed afterwards. None for any other scheme, any error,
// a time-out or an answer that names no size.
QCoro::Task<std::optional<qint64>> probeDownloadSize(QString url, int timeoutMs = 6000);

// The size an answer's head names: a 206's total after the last "/" of its
// "content-range", another 2xx's content length; none otherwise.
std::optional<qint64> downloadSizeOfHead(int status, const QByteArray &contentRange,
                                         std::optional<qint64> contentLength);

} // namespace zelvo
