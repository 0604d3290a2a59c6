// The exports linked in directly; a child program run the POSIX way.
#include "api.h"
#include "support.h"

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

const trov_api &api()
{
    static const trov_api a = {trov_glsl_to_spirv, trov_spirv_free};
    return a;
}

std::string run_beside(const char *name, int *code)
{
    *code = -1;
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return std::string();
    std::string path(self, (size_t)n);
    path.resize(path.rfind('/') + 1);
    path += name;
    FILE *p = popen(("'" + path + "'").c_str(), "r");
    if (!p)
        return std::string();
    std::string out;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, got);
    int status = pclose(p);
    if (status != -1 && WIFEXITED(status))
        *code = WEXITSTATUS(status);
    return out;
}
