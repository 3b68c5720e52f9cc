#pragma once

#include "features/handoff/receivefromphone.h"

#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The receiving page's ReceiveFromPhone, its texts in the root view's language.
class DesktopReceiveFromPhone : public ReceiveFromPhone {
    Q_OBJECT
    QML_NAMED_ELEMENT(ReceiveFromPhone)
public:
    explicit DesktopReceiveFromPhone(QObject *parent = nullptr);
};

} // namespace zelvo
