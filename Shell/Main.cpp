#include <cstdio>

int main()
{
    std::printf("Ludex player: core runtime up\n");
    return 0;
}
