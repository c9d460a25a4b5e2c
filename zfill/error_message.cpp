/*
 * Packs the variable arguments into a va_list for the shared error box.
 */
#include "error_message.h"

#include <cstdarg>

#include "kdx/error_box.h"

namespace kzf {

void ShowErrorMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    kdx::ShowErrorBoxV(kdx::kErrorCaption, format, args);
    va_end(args);
}

}  // namespace kzf
