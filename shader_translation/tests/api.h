// The two exports as a test sees them: from the real DLL under Wine, or linked
// in directly in the native tree.
#pragma once

#include "trov_glslang.h"

struct trov_api {
    trov_glsl_to_spirv_fn to_spirv;
    trov_spirv_free_fn spirv_free;
};

const trov_api &api();
