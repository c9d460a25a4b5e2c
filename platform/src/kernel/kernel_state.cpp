#include "kernel/kernel_state.h"

namespace kdx::kernel {

KernelState& Kernel() {
    // Never destroyed: modules still mapped at process exit may call in from
    // their own destructors after this library's static objects are gone.
    static KernelState* const state = new KernelState();
    return *state;
}

}  // namespace kdx::kernel
