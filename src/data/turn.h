#pragma once

#include <QFuture>
#include <QPromise>
#include <optional>

namespace zelvo {

// An operation's place in line: it waits for the one called before it, and
// lets the next one go when it ends, however it ends. `last` is the line's
// end, kept by the owner of the operations.
class Turn {
public:
    explicit Turn(std::optional<QFuture<void>> &last)
        : _previous(last)
    {
        _done.start();
        last = _done.future();
    }
    ~Turn() { _done.finish(); }
    Turn(const Turn &) = delete;
    Turn &operator=(const Turn &) = delete;

    // The end of the operation before, when it has not ended yet.
    std::optional<QFuture<void>> pending() const
    {
        if (_previous && !_previous->isFinished())
            return _previous;
        return std::nullopt;
    }

private:
    std::optional<QFuture<void>> _previous;
    QPromise<void> _done;
};

} // namespace zelvo
