#include "api.h"

const trov_api &api()
{
    static const trov_api a = {trov_glsl_to_spirv, trov_spirv_free};
    return a;
}
