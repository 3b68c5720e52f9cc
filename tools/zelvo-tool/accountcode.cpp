/*
 * Reads one saved account from a JSON file and prints its account code. The data goes from file to
 * JSON object to Profile to SyncService, and a failure before the last step ends the run with a
 * message on stderr.
 */
#include "tools/zelvo-tool/accountcode.h"

#include "data/profile.h"
#include "data/userstore/syncservice.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cstdio>

namespace zelvo::tool {

int runAccountCode(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zelvo-tool account-code PROFILE_FILE\n");
        return 2;
    }
    QFile file(args.at(0));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zelvo-tool account-code: cannot read %s: %s\n", qPrintable(args.at(0)),
                     qPrintable(file.errorString()));
        return 1;
    }
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &error);
    // A parse error, a document that is no object and an object Profile rejects all end as
    // nullopt, so one message covers them.
    const std::optional<Profile> profile =
        error.error == QJsonParseError::NoError && json.isObject() ? Profile::fromJson(json.object()) : std::nullopt;
    if (!profile) {
        std::fprintf(stderr, "zelvo-tool account-code: %s does not hold one saved account\n", qPrintable(args.at(0)));
        return 1;
    }
    const std::optional<QString> code = QCoro::waitFor(SyncService::accountFor(*profile));
    std::printf("%s\n", code ? qPrintable(*code) : "none");
    return 0;
}

} // namespace zelvo::tool
