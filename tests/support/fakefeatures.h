#pragma once

// The OpenSubtitles catalogue of titles on a FakeService: "/api/v1/features"
// answers from a table by the request's "query"; a query not in the table
// gets an empty "data". One-shot replies (a 429) go first, as FakeService
// does for any path.
#include "support/fakeservice.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace zelvo::test {

class FakeFeatures {
public:
    static inline const QString path = QStringLiteral("/api/v1/features");

    struct Item {
        QString title;
        QJsonValue year; // an integer, a text or absent
        QString imgUrl = QStringLiteral("https://img.example/poster.jpg");
        QJsonValue originalTitle = QJsonValue::Undefined;
    };

    explicit FakeFeatures(FakeService &service) : _service(service) { install(); }

    // Puts the table's handler (back) in place.
    void install()
    {
        _service.setHandler([this](const HttpRequest &request) -> std::optional<FakeService::Reply> {
            if (request.path != path)
                return std::nullopt;
            return FakeService::json(body(_table.value(request.queryValue(QStringLiteral("query")))));
        });
    }

    void answer(const QString &query, QList<Item> items) { _table.insert(query, std::move(items)); }
    void clear()
    {
        _table.clear();
        install();
    }

    static QJsonObject reply(const QList<Item> &items)
    {
        QJsonArray data;
        for (const Item &item : items) {
            QJsonObject attributes{{QStringLiteral("title"), item.title}, {QStringLiteral("img_url"), item.imgUrl}};
            if (!item.year.isUndefined())
                attributes.insert(QStringLiteral("year"), item.year);
            if (!item.originalTitle.isUndefined())
                attributes.insert(QStringLiteral("original_title"), item.originalTitle);
            data.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("1")},
                                    {QStringLiteral("type"), QStringLiteral("feature")},
                                    {QStringLiteral("attributes"), attributes}});
        }
        return QJsonObject{{QStringLiteral("data"), data}};
    }
    static QByteArray body(const QList<Item> &items)
    {
        return QJsonDocument(reply(items)).toJson(QJsonDocument::Compact);
    }

private:
    FakeService &_service;
    QHash<QString, QList<Item>> _table;
};

} // namespace zelvo::test
