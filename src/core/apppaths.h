#pragma once

#include <QString>

namespace zelvo {

// Where the program keeps its files. Tests point it at a private temporary
// folder through ZELVO_SUPPORT_DIR so that no two cases share state.
class AppPaths {
public:
    static QString supportDir();
};

} // namespace zelvo
