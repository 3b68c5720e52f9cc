#pragma once

#include <QList>

class QObject;

namespace zelvo {

// What route removal needs of a navigator: its routes from the bottom to
// the top, and two ways to take one out. A route is active while it is in
// `routes`.
class RouteStack {
public:
    virtual ~RouteStack() = default;
    virtual QList<QObject *> routes() const = 0;
    // Takes the top route out.
    virtual void pop() = 0;
    // Takes route out wherever it lies.
    virtual void removeRoute(QObject *route) = 0;
};

} // namespace zelvo
