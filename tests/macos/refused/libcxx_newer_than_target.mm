// expect: 'to_chars' is unavailable
// Apple's libc++ has floating-point to_chars from macOS 13.3 only: newer than our minimum.
#include <charconv>

int format(char* out) { return int(std::to_chars(out, out + 32, 1.5).ptr - out); }
