#pragma once

#include "core/http/httprequest.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QFile;

namespace zelvo {

class HttpResponder;

// Answers GET and HEAD for a file or a buffer with byte ranges: 200 with the
// whole body, 206 with Content-Range for one satisfiable range, 416 for an
// unsatisfiable one; other methods get 405. A file is sent in pieces as the
// client takes them, so its size does not matter.
class HttpFileSender : public QObject {
    Q_OBJECT
public:
    static void serveFile(HttpResponder *responder, const QString &path,
                          const QByteArray &contentType, const HttpHeaders &extra = {});
    static void serveBuffer(HttpResponder *responder, const QByteArray &data,
                            const QByteArray &contentType, const HttpHeaders &extra = {});

    ~HttpFileSender() override;

private:
    HttpFileSender(HttpResponder *responder, std::unique_ptr<QFile> file, qint64 remaining);
    void pump();

    QPointer<HttpResponder> _responder;
    std::unique_ptr<QFile> _file;
    qint64 _remaining;
};

} // namespace zelvo
