/*
 * Holds the module's single state object, built on first use.
 */
#include "dl_state.h"

namespace kdl {

DlState& State() {
    static DlState state;
    return state;
}

}  // namespace kdl
