// A sync server's answer: its items merged into a user store.
#include "data/userstore/userstore.h"
#include "fuzz/fuzztarget.h"

#include <QCborArray>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace zelvo;

ZELVO_FUZZ_TARGET(sync)
{
    const QJsonDocument answer = QJsonDocument::fromJson(input.toByteArray());
    if (!answer.isObject())
        return;
    static QTemporaryDir dir;
    // Never loaded nor saved: the merge alone.
    UserStore store(dir.filePath(QStringLiteral("user_fuzz.json")), [] { return qint64(1798000000000000); });
    const QJsonArray items = answer.object().value(QStringLiteral("items")).toArray();
    (void)store.applyRemote(QCborValue::fromJsonValue(items).toArray());
    (void)store.applyRemoteRatings(QCborValue::fromJsonValue(items).toArray());
}
