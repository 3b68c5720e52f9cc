// zelvo-tool xtream-download: one sign-in and one list download against an
// Xtream-style server, for trying a provider (or the loopback one) by hand.
#include "tools/zelvo-tool/xtreamdownload.h"

#include "core/errors.h"
#include "core/privatefile.h"
#include "data/friendlyerror.h"
#include "data/sources/xtreamapi.h"
#include "l10n/applocalizations.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>

namespace zelvo::tool {

namespace {

const char *const kUsage = "usage: zelvo-tool xtream-download BASE USER PASSWORD DIR\n";

// Both account and error can be set: sign-in worked and a later step failed.
struct Outcome {
    std::optional<AccountInfo> account;
    qint64 size = 0;
    std::exception_ptr error;
};

// The account information as a refresh keeps it beside the lists:
// owner-only, replaced whole.
void saveAccount(const QString &dir, const AccountInfo &info)
{
    writePrivateFile(dir, QLatin1String(AccountInfo::fileName),
                     QJsonDocument(info.toJson()).toJson(QJsonDocument::Compact));
}

// Errors come back in the result: QCoro::waitFor does not return when the
// awaited task throws.
QCoro::Task<Outcome> signInAndDownload(XtreamApi *api, QString dir, std::FILE *err)
{
    Outcome outcome;
    try {
        // The account is stored in the outcome before anything else can fail, so the caller can
        // print it even when saving it or downloading the lists throws.
        outcome.account = co_await api->login();
        saveAccount(dir, *outcome.account);
        // Progress sentences go to err as they come, apart from the results on out.
        outcome.size = co_await api->downloadLists(
            dir, [] { return false; },
            [err](const QString &sentence) { std::fprintf(err, "%s\n", qPrintable(sentence)); });
    } catch (...) {
        // Keeping the exception itself, not its text, lets the caller choose a message by its
        // type.
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// An unset number prints as "-", so it can't be mistaken for a reported 0.
QString optionalNumber(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}

void printAccount(std::FILE *out, const AccountInfo &info)
{
    const auto line = [out](const char *key, const QString &value) {
        std::fprintf(out, "%s\t%s\n", key, qPrintable(value));
    };
    line("status", info.status());
    line("expiry", info.expiry() ? info.expiry()->toString(Qt::ISODate) : QStringLiteral("-"));
    line("max_connections", optionalNumber(info.maxConnections()));
    line("active_connections", optionalNumber(info.activeConnections()));
    line("trial", info.trial() ? QStringLiteral("true") : QStringLiteral("false"));
    // Formats share one field, as in "m3u8,ts"; the dash stands for no list at all, while an empty
    // list prints as empty text.
    line("output_formats", info.outputFormats() ? info.outputFormats()->join(u',') : QStringLiteral("-"));
}

} // namespace

int runXtreamDownload(const QStringList &args)
{
    return runXtreamDownload(args, stdout, stderr);
}

// Signs in and downloads into DIR, then reports. Results go to out as tab-separated lines;
// progress, errors and timing go to err. Returns 2 for a wrong argument count, 1 when the folder
// can't be made or the run fails, else 0.
int runXtreamDownload(const QStringList &args, std::FILE *out, std::FILE *err)
{
    if (args.size() != 4) {
        std::fprintf(err, "xtream-download: expected BASE USER PASSWORD DIR\n%s", kUsage);
        return 2;
    }
    const QString dir = QDir(args.at(3)).absolutePath();
    // mkpath also creates missing parents and succeeds when the folder already exists.
    if (!QDir().mkpath(dir)) {
        std::fprintf(err, "xtream-download: cannot create %s\n", qPrintable(dir));
        return 1;
    }

    XtreamApi api(Profile(QStringLiteral("tool"), QStringLiteral("tool"), args.at(0), args.at(1), args.at(2)));
    QElapsedTimer timer;
    timer.start();
    // The coroutine holds plain pointers to api and err. Waiting here keeps both valid until it
    // ends, and api is closed after that.
    const Outcome outcome = QCoro::waitFor(signInAndDownload(&api, dir, err));
    api.close();
    // Comes before the error check, so a failed download still shows what the server said about
    // the account.
    if (outcome.account)
        printAccount(out, *outcome.account);
    if (outcome.error) {
        // The sentence a user would see, then the error's own text with
        // addresses and credentials masked.
        std::fprintf(err, "xtream-download: %s\n", qPrintable(friendlyError(outcome.error, *deviceL10n())));
        // The temporary lives until the end of this statement, so the pointer from what() is valid
        // while it is printed.
        std::fprintf(err, "xtream-download: %s\n", RedactedError(outcome.error).what());
        return 1;
    }
    // These are file sizes in bytes, looked up on disk by action name, while the total below is
    // the number downloadLists returned. The two use different measures, so the lines need not add
    // up to the total.
    for (const QString &action : XtreamApi::listActions()) {
        const QString name = action + QStringLiteral(".json");
        std::fprintf(out, "%s\t%lld\n", qPrintable(name),
                     static_cast<long long>(QFileInfo(QDir(dir).filePath(name)).size()));
    }
    std::fprintf(out, "total_utf16\t%lld\n", static_cast<long long>(outcome.size));
    // Covers sign-in, download and the printing above.
    std::fprintf(err, "download_ms=%lld\n", static_cast<long long>(timer.elapsed()));
    return 0;
}

} // namespace zelvo::tool
