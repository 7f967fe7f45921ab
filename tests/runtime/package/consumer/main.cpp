// A consumer of the installed library: the typical crop request.
#include <roiCalculator.h>

#include <cstdio>

int main() {
    __tagKelnRect rect{300, 200, 499, 399};
    roiCalculator().convertRect2DstSizeByCrop(rect, {800, 600}, {384, 216}, {100, 75, 200, 150},
                                              {400, 300}, true, {0.0f, 0.0f});
    std::printf("%d %d %d %d\n", rect.left, rect.top, rect.right, rect.bottom);
    return 0;
}
