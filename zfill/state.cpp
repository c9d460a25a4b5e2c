/*
 * Keeps one ZfState, built on first call, for the module.
 */
#include "zf_state.h"

namespace kzf {

ZfState& State() {
    static ZfState state;
    return state;
}

}  // namespace kzf
