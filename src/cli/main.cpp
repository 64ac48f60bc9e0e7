#include <cstdio>

int main()
{
    std::fputs("usage: torquell-cli generate FILE.parameters [--out FOLDER]\n", stderr);
    return 2;
}
