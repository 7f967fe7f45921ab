// Carries a face box from an 800 x 600 preview into a 384 x 216 output cut from a crop
// region given in a 400 x 300 crop-base image, with the calculator's debug lines shown.
#include <android/log.h>
#include <stdio.h>

#include "kelnCameraLog.h"
#include "roiCalculator.h"

int main() {
    // Debug lines on: the camera log level gates them, liblog's minimum priority decides
    // whether the host logger prints them (on stderr).
    gXURCtrlLogLevel = 2;
    __android_log_set_minimum_priority(ANDROID_LOG_DEBUG);

    __tagKelnRect rect{300, 200, 499, 399};
    const _tagKelnSize srcSize{800, 600};
    const _tagKelnSize dstSize{384, 216};
    const KRectangle cropRegion{100, 75, 200, 150};
    const _tagKelnSize cropBaseSize{400, 300};
    const KPOINTF shift{0.0f, 0.0f};

    roiCalculator().convertRect2DstSizeByCrop(rect, srcSize, dstSize, cropRegion, cropBaseSize,
                                              true, shift);

    printf("{%d, %d, %d, %d}\n", rect.left, rect.top, rect.right, rect.bottom);
    return 0;
}
