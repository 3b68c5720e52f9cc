#include "core/errors.h"

#include "core/redact.h"

#include <QNetworkRequest>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace zelvo {

namespace {

QString typeNameOf(const std::type_info &type)
{
#if defined(__GNUG__)
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    if (status == 0 && name)
        return QString::fromUtf8(name.get());
#endif
    return QString::fromUtf8(type.name());
}

} // namespace

XtreamException::XtreamException(QString message)
    : _message(std::move(message)), _what(_message.toUtf8())
{
}

HttpStatusException::HttpStatusException(qint64 status)
    : _status(status), _what("HTTP " + QByteArray::number(status))
{
}

NetworkError::NetworkError(QNetworkReply::NetworkError code, QString text, bool timedOut)
    : _code(code), _text(std::move(text)), _timedOut(timedOut), _what(_text.toUtf8())
{
}

NetworkError NetworkError::fromReply(const QNetworkReply &reply, bool abortedByCaller)
{
    const QNetworkReply::NetworkError code = reply.error();
    const bool timedOut = code == QNetworkReply::TimeoutError
        || (code == QNetworkReply::OperationCanceledError && !abortedByCaller
            && reply.request().transferTimeout() > 0);
    return NetworkError(code, reply.errorString(), timedOut);
}

FormatError::FormatError(QString message)
    : _message(std::move(message)), _what(_message.toUtf8())
{
}

RedactedError::RedactedError(const std::exception &error)
{
    setText(typeNameOf(typeid(error)), QString::fromUtf8(error.what()));
}

RedactedError::RedactedError(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
        setText(QStringLiteral("unknown"), {});
    } catch (const std::exception &e) {
        setText(typeNameOf(typeid(e)), QString::fromUtf8(e.what()));
    } catch (...) {
        setText(QStringLiteral("unknown"), {});
    }
}

void RedactedError::setText(QString typeName, const QString &rawMessage)
{
    _typeName = std::move(typeName);
    _message = redactUrls(rawMessage);
    _what = (_typeName + QLatin1String(": ") + _message).toUtf8();
}

} // namespace zelvo
