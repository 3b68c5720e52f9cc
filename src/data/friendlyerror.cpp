/*
 * Turns a caught exception into one sentence for the user, or into a yes or no on whether it is an
 * ordinary network failure. Both entry points first peel off nested wrappers, then treat source
 * errors and HTTP statuses by their own types. What remains is sorted into a Kind, by exception
 * type and error code where these tell enough and by words in the message otherwise. The Kind then
 * selects the sentence. The two entry points share this sorting, so a change to it affects both
 * the shown text and what counts as expected.
 */
#include "data/friendlyerror.h"

#include "core/errors.h"
#include "core/redact.h"
#include "l10n/applocalizations.h"

#include <stdexcept>

namespace zelvo {

namespace {

// unexpected is the fallback, and the one value that makes isExpectedNetworkError answer false.
enum class Kind { noConnection, timeout, secure, invalidAddress, interrupted, unexpected };

// The search is case-sensitive; callers pass text already in lower case, so the words must be
// lower case as well.
bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// The first group that matches wins, so the order matters: "SocketException: Connection timed out"
// is a timeout, because that group is tested before the one with "socketexception".
Kind _sniff(const QString &text)
{
    const QString t = text.toLower();
    if (containsAny(t, {"handshake", "certificate", "tlsexception"}))
        return Kind::secure;
    if (containsAny(t, {"timed out", "timeoutexception"}))
        return Kind::timeout;
    if (containsAny(t, {"connection closed", "connection reset", "broken pipe"}))
        return Kind::interrupted;
    if (containsAny(t, {"socketexception", "failed host lookup", "connection refused",
                        "network is unreachable", "no route to host", "clientexception"}))
        return Kind::noConnection;
    if (containsAny(t, {"no host specified", "invalid port", "formatexception"}))
        return Kind::invalidAddress;
    return Kind::unexpected;
}

Kind networkKind(const NetworkError &error)
{
    using E = QNetworkReply::NetworkError;
    const E code = error.code();
    // The flag is tested before the code, so a request marked as timed out reads as a timeout even
    // if its code is OperationCanceledError.
    if (error.timedOut() || code == E::TimeoutError)
        return Kind::timeout;
    switch (code) {
    // The code says nothing here, so the message text has to decide.
    case E::NoError:
        return _sniff(error.text());
    case E::SslHandshakeFailedError:
        return Kind::secure;
    // The server closed the connection before the answer was complete.
    case E::RemoteHostClosedError:
    case E::TooManyRedirectsError:
    case E::InsecureRedirectError:
        return Kind::interrupted;
    case E::OperationCanceledError: {
        const Kind kind = _sniff(error.text());
        // A cancelled request whose text holds no known word counts as a failed connection, not as
        // an unexpected error.
        return kind == Kind::unexpected ? Kind::noConnection : kind;
    }
    // Only http and https are handed to the client: another scheme is a
    // wrong address.
    case E::ProtocolUnknownError:
        return Kind::invalidAddress;
    // Other codes are sorted by number below. Qt numbers connection errors from 1, proxy errors
    // from 101 and content errors from 201, with protocol and server errors above.
    // ContentNotFoundError (203) thus reads as interrupted and ConnectionRefusedError (1) as no
    // connection.
    default:
        break;
    }
    // Content, protocol and server errors: the HTTP exchange itself failed.
    if (code >= E::ContentAccessDenied)
        return Kind::interrupted;
    // Connection and proxy errors are socket errors.
    return _sniff(error.text()) == Kind::timeout ? Kind::timeout : Kind::noConnection;
}

Kind argumentKind(const char *what)
{
    const QString text = QString::fromUtf8(what).toLower();
    // An argument error that mentions an address part is blamed on the address; other texts go
    // through the general word search.
    if (containsAny(text, {"uri", "host", "scheme"}))
        return Kind::invalidAddress;
    return _sniff(text);
}

Kind _kindOf(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so it is answered before the try.
    if (!error)
        return Kind::unexpected;
    // Rethrowing is how the type behind an exception_ptr is found. Handlers are tried from top to
    // bottom, so the specific types must stay above std::exception, which would otherwise catch
    // the standard ones too.
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError &e) {
        return networkKind(e);
    } catch (const FormatError &) {
        return Kind::invalidAddress;
    } catch (const std::invalid_argument &e) {
        return argumentKind(e.what());
    } catch (const std::out_of_range &e) {
        return argumentKind(e.what());
    } catch (const std::range_error &e) {
        return argumentKind(e.what());
    } catch (const std::exception &e) {
        return _sniff(QString::fromUtf8(e.what()));
    } catch (...) {
        return Kind::unexpected;
    }
}

// Follows nested exceptions inwards and returns the innermost one reached. An error without a
// nested one comes back as it is, and null stays null.
std::exception_ptr unwrap(std::exception_ptr error)
{
    // Stops after five steps, so a longer chain is judged by the error five levels in.
    for (int i = 0; i < 5 && error; ++i) {
        std::exception_ptr inner;
        try {
            std::rethrow_exception(error);
        } catch (const std::nested_exception &nested) {
            // This is null when the wrapper was made while no exception was being handled; the
            // loop then ends and keeps the wrapper itself.
            inner = nested.nested_ptr();
        } catch (...) {
        }
        if (!inner)
            break;
        error = inner;
    }
    return error;
}

QString sentenceOf(Kind kind, const AppLocalizations &l)
{
    switch (kind) {
    case Kind::noConnection:
        return l.pick(QStringLiteral("Couldn't connect to the server. Check your internet connection and the URL."),
                      QStringLiteral("Sunucuya bağlanılamadı. İnternet bağlantınızı ve URL'yi kontrol edin."));
    case Kind::timeout:
        return l.pick(QStringLiteral("The server didn't respond in time."),
                      QStringLiteral("Sunucu zamanında yanıt vermedi."));
    case Kind::secure:
        return l.pick(
            QStringLiteral("Couldn't make a secure connection. Check the address, or try http:// instead of https://."),
            QStringLiteral("Güvenli bağlantı kurulamadı. Adresi kontrol edin ya da https:// yerine http:// deneyin."));
    case Kind::invalidAddress:
        return l.pick(QStringLiteral("The server address looks wrong. Check it and try again."),
                      QStringLiteral("Sunucu adresi hatalı görünüyor. Kontrol edip yeniden deneyin."));
    case Kind::interrupted:
        return l.pick(QStringLiteral("The connection was interrupted. Please try again."),
                      QStringLiteral("Bağlantı kesildi. Lütfen yeniden deneyin."));
    case Kind::unexpected:
        break;
    }
    return l.pick(QStringLiteral("Something went wrong. Please try again."),
                  QStringLiteral("Bir şeyler ters gitti. Lütfen yeniden deneyin."));
}

} // namespace

QString friendlyHttpStatus(qint64 status, const AppLocalizations &l)
{
    const QString n = QString::number(status);
    if (status == 401 || status == 403)
        return l.pick(QStringLiteral("Wrong username or password (%1).").arg(n),
                      QStringLiteral("Kullanıcı adı veya şifre hatalı (%1).").arg(n));
    if (status == 404)
        return l.pick(QStringLiteral("Nothing was found at this address (404). Check the URL."),
                      QStringLiteral("Bu adreste bir şey bulunamadı (404). Adresi kontrol edin."));
    if (status == 429)
        return l.pick(QStringLiteral("The server is busy right now (429). Try again in a moment."),
                      QStringLiteral("Sunucu şu anda yoğun (429). Birazdan yeniden deneyin."));
    // The number stays in the sentence, so 503 reads "The server is having problems (503)". Codes
    // outside the cases here, such as 400, get the plain HTTP line below.
    if (status >= 500 && status <= 599)
        return l.pick(QStringLiteral("The server is having problems (%1). Try again later.").arg(n),
                      QStringLiteral("Sunucuda bir sorun var (%1). Daha sonra yeniden deneyin.").arg(n));
    return l.pick(QStringLiteral("Server error: HTTP %1").arg(n),
                  QStringLiteral("Sunucu hatası: HTTP %1").arg(n));
}

QString friendlyError(const std::exception_ptr &error, const AppLocalizations &l)
{
    const std::exception_ptr inner = unwrap(error);
    // A null error skips the type tests and ends in the "Something went wrong" sentence.
    if (inner) {
        try {
            std::rethrow_exception(inner);
        } catch (const XtreamException &e) {
            // The source's own message is shown instead of a sentence from here, after redactUrls
            // has processed it, and it isn't translated.
            return redactUrls(e.message());
        } catch (const HttpStatusException &e) {
            return friendlyHttpStatus(e.status(), l);
        } catch (...) {
        }
    }
    return sentenceOf(_kindOf(inner), l);
}

// Any HTTP status counts as expected, 500 included, and so does any source error. A null error
// does not, since _kindOf calls it unexpected.
bool isExpectedNetworkError(const std::exception_ptr &error)
{
    const std::exception_ptr inner = unwrap(error);
    if (inner) {
        try {
            std::rethrow_exception(inner);
        } catch (const XtreamException &) {
            return true;
        } catch (const HttpStatusException &) {
            return true;
        } catch (...) {
        }
    }
    return _kindOf(inner) != Kind::unexpected;
}

} // namespace zelvo
