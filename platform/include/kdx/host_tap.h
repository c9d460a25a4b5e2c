/* A tap on the generic thunk for hosts and tools: every call that the 16-bit
 * side hands to a 32-bit procedure, seen before and after it runs, and a
 * read-only view of 16:16 addresses so that a tap can copy the bytes a call
 * points at (the command batches and the answers written into them). */
#ifndef KDX_HOST_TAP_H
#define KDX_HOST_TAP_H

#include <stdint.h>

#include "kdx/host.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kdx_host_thunk_call {
    const char* proc_name;  /* the name the procedure was bound by (GetProcAddress32W) */
    const uint32_t* params; /* in the order the procedure receives them */
    uint32_t param_count;
    uint32_t result; /* the procedure's result; 0 before the call */
} kdx_host_thunk_call;

/* after: 0 just before the procedure runs, 1 just after it returned. */
typedef void (*kdx_host_thunk_tap)(void* context, int after, const kdx_host_thunk_call* call);

/* One tap at a time; a null tap removes it. Calls refused by the generic
 * thunk (unknown procedure, address mask) never reach the tap. */
KDX_HOST_API void kdx_host_set_thunk_tap(kdx_host_thunk_tap tap, void* context);

/* The `bytes` bytes at the 16:16 address, read only, or null when the range is
 * not inside one segment. Unlike the WOW translation this leaves no live
 * translation behind. */
KDX_HOST_API const void* kdx_host_segment_bytes(uint32_t address, uint32_t bytes);

#ifdef __cplusplus
}
#endif

#endif
