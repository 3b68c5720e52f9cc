#pragma once

// How a listing ended, for the checks of the listing limits.
#include "homenet/net/listinglimits.h"
#include "support/settle.h"

#include <QString>

namespace zelvo::test {

// "too large: <text>" or "deadline: <text>" for a listing::LimitError,
// "other: <what>" for any other error, empty for a listing that succeeded.
template <typename T>
QString listingFailure(const Settled<T> &settled)
{
    if (!settled.error)
        return {};
    try {
        std::rethrow_exception(settled.error);
    } catch (const listing::LimitError &error) {
        return (error.kind() == listing::LimitError::Kind::tooLarge ? QStringLiteral("too large: ")
                                                                     : QStringLiteral("deadline: "))
            + error.message();
    } catch (const std::exception &error) {
        return QStringLiteral("other: ") + QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("other");
    }
}

inline QString tooLargeFailure()
{
    return QStringLiteral("too large: This folder's listing is too large.");
}

inline QString deadlineFailure()
{
    return QStringLiteral("deadline: The server didn't respond in time.");
}

} // namespace zelvo::test
