/* A plain buffered read-parse-write of the lines roicalc's stream reads and writes: each
 * line of four comma-separated integers read with stdio, parsed with strtol, and written
 * back as four space-separated integers through stdio's buffer (digits made by hand, as
 * printf would make them but without its format parsing); no calculator, no checks
 * beyond the count. What a stream costs before any conversion:
 * bench/roicalc_throughput.py sets roicalc's stream beside it.
 *
 *   plain_stream < rects.txt > out.txt
 */
#include <stdio.h>
#include <stdlib.h>

/* v in decimal at the end of buf; returns where it starts. */
static char* decimal(long v, char* end) {
    unsigned long u = v < 0 ? 0UL - (unsigned long)v : (unsigned long)v;
    do {
        *--end = (char)('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0) {
        *--end = '-';
    }
    return end;
}

int main(void) {
    char line[256];
    while (fgets(line, sizeof line, stdin) != NULL) {
        long v[4];
        char* p = line;
        int n = 0;
        for (; n < 4; ++n) {
            char* end;
            v[n] = strtol(p, &end, 10);
            if (end == p) {
                break;
            }
            p = *end == ',' ? end + 1 : end;
        }
        if (n != 4) {
            continue;
        }
        char out[96];
        char* q = out + sizeof out;
        *--q = '\0';
        *--q = '\n';
        for (int i = 3; i >= 0; --i) {
            q = decimal(v[i], q);
            if (i > 0) {
                *--q = ' ';
            }
        }
        if (fputs(q, stdout) == EOF) {
            return 1;
        }
    }
    return ferror(stdin) || fclose(stdout) != 0 ? 1 : 0;
}
