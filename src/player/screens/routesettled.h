#pragma once

#include <functional>

class QQuickItem;

namespace zelvo {

// Runs action once, after the next drawn frame that follows the entrance
// transition of the page (in a StackView) holding context; a page without
// a running transition waits only for the frame. Nothing runs when context
// goes away first.
void whenRouteSettled(QQuickItem *context, std::function<void()> action);

} // namespace zelvo
