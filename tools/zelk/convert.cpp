// zelk convert - placeholder until the encodings land.
#include <cstdio>
#include "commands.h"
void zelkConvertUsage() { std::puts("usage: zelk convert --from ENC --to ENC [FILE]"); }
int zelkConvert(int, char**) { std::fputs("zelk convert: not built yet\n", stderr); return 1; }
