#pragma once

#include <QString>

namespace zelvo {

// One programme of a guide channel: epoch seconds (UTC) and a title that
// is never empty.
struct XmltvProgramme {
    qint64 start = 0;
    qint64 stop = 0;
    QString title;

    bool operator==(const XmltvProgramme &) const = default;
};

} // namespace zelvo
