#include "tv/ui/kit/pin/tvadultqmltypes.h"

namespace zelvo {

LaunchGate *TvLaunchGateForeign::create(QQmlEngine *, QJSEngine *)
{
    return new LaunchGate();
}

} // namespace zelvo
