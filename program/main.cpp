// The Lumaro program. Until the workspace exists it starts the platform core and reports it.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "/version")) {
            std::printf("Lumaro 2.08\n");
            return 0;
        }
    }
    std::printf("Lumaro 2.08: the platform core is built; the workspace comes with later work.\n");
    return 0;
}
