#pragma once

#include <QString>

namespace zelvo {

// How device codes are shown.
class DeviceCode {
public:
    // Groups of four characters joined by dashes ("abcd-efgh-ij").
    static QString format(const QString &text);
};

} // namespace zelvo
