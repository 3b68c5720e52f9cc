#pragma once

#include <QJsonValue>
#include <QString>

namespace zelvo {

// The text form of a provider's JSON value, as the readers of server answers
// compare and parse it: a string unchanged, an integer in decimal, a real
// with its fraction ("2.0"), true or false, "null" for null, and an array or
// object as compact JSON. A missing value gives the empty text.
QString jsonText(const QJsonValue &value);

// jsonText, except that null gives the empty text as well.
QString jsonTextOrEmpty(const QJsonValue &value);

} // namespace zelvo
