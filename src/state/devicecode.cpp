/*
 * Cuts codes into groups for display and reduces typed ones to plain characters, so "ab-cd 1" is
 * read as "ABCD1".
 */
#include "state/devicecode.h"

#include <QStringList>

namespace zelvo {

QString DeviceCode::format(const QString &text)
{
    QStringList groups;
    // mid() returns a shorter last group when fewer than four characters remain.
    for (qsizetype at = 0; at < text.size(); at += 4)
        groups.append(text.mid(at, 4));
    return groups.join(QLatin1Char('-'));
}

QString DeviceCode::normalize(const QString &text)
{
    QString plain;
    for (const QChar c : text.toUpper()) {
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            plain.append(c);
    }
    return plain;
}

} // namespace zelvo
