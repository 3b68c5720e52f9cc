#include "app/settingssource.h"

#include "app/standinstartup.h"

namespace zelvo {

SettingsStore *appSettingsStore()
{
    return standInSettings();
}

} // namespace zelvo
