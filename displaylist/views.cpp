#include "views.h"

#include "dl_state.h"

namespace kdl {

void MarkAllViewsFree() {
    for (ViewRecord& view : State().views) {
        view.state = kViewFree;
    }
}

}  // namespace kdl
