// A module without an entry: it loads and unloads without attach or detach.
#include "kdx/export.h"

KDX_EXPORT int LdtestNoEntry() {
    return 7;
}
