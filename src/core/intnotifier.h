#pragma once

#include <QObject>

namespace zelvo {

// An integer that listeners follow: it signals only when the value changes.
class IntNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    int value() const { return _value; }
    void setValue(int value)
    {
        if (value == _value)
            return;
        _value = value;
        Q_EMIT valueChanged(value);
    }

Q_SIGNALS:
    void valueChanged(int value);

private:
    int _value = 0;
};

} // namespace zelvo
