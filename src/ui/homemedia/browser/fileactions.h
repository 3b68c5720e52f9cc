#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace zelvo {

// The blocking progress dialog of a file action: shown in the window of
// its anchor, closed only by its own handle.
class FileActionDialog {
public:
    // Null when the anchor has no window or engine (the work still runs).
    static QPointer<QObject> open(QQuickItem *anchor, const QString &label);
    // Closes that dialog if it is still open; a dialog or page opened above
    // it meanwhile stays.
    static void close(const QPointer<QObject> &dialog);
};

template <typename T>
using FileActionResult = std::pair<std::optional<T>, std::exception_ptr>;

// Runs one piece of server work behind the progress dialog and answers its
// result or its error; never throws. Both are empty only when the task
// itself answered none.
template <typename T>
QCoro::Task<FileActionResult<T>> runFileAction(QQuickItem *anchor, QString label,
                                                std::function<QCoro::Task<std::optional<T>>()> task)
{
    const QPointer<QObject> dialog = FileActionDialog::open(anchor, label);
    FileActionResult<T> out;
    try {
        auto running = task();
        out.first = co_await std::move(running);
    } catch (...) {
        out.first.reset();
        out.second = std::current_exception();
    }
    FileActionDialog::close(dialog);
    co_return out;
}

} // namespace zelvo
