/*
 * Gives JSON values one text form per kind, so that callers can treat an answer as text whatever
 * type the server sent.
 */
#include "data/sources/jsontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QVariant>

namespace zelvo {

QString jsonText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // The JSON reader keeps integers apart from reals; only a real has
        // a fraction in its text form.
        const QVariant number = value.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return QString::number(number.toLongLong());
        // Uses the fewest digits that read back as the same number, so 0.1 stays "0.1".
        QString text = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        // Text with an exponent, and "inf" or "nan", stays as it is; appending ".0" to it would
        // not give a number.
        if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n'))
            text += QStringLiteral(".0");
        return text;
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

QString jsonTextOrEmpty(const QJsonValue &value)
{
    // A missing value is not null to isNull, but jsonText already gives empty text for it.
    return value.isNull() ? QString() : jsonText(value);
}

} // namespace zelvo
