#pragma once

#include <QString>

namespace zelvo {

// How device ids and handoff codes are shown and read back.
class DeviceCode {
public:
    // Groups of four characters joined by dashes ("abcd-efgh-ij").
    static QString format(const QString &text);
    // A typed code in its plain form: upper case whatever the locale (so
    // the Turkish "ı" and "i" both give "I"), only A-Z and 0-9 kept.
    static QString normalize(const QString &text);
};

} // namespace zelvo
