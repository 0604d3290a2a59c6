// One call with a null source in a process of its own, for the test that reads what the
// process writes on its standard output. The exit code says whether the call was refused with
// the expected text: 0 when it was.
#include "support.h"

int main()
{
    outcome o = compile(0, nullptr);
    bool refused = o.result == 0 && o.words_null && o.count == 0 && o.text == "glslang_shader_create failed";
    return refused ? 0 : 1;
}
