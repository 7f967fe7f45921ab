// The records cross the library's boundary by value and by reference: their layout is
// part of the ABI the device's callers were built against. A field widened or added
// would still compile everywhere, and break every caller.
#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>
#include <vector>

#include "roiCalculator.h"

namespace {

struct Layout {
    const char* record;
    size_t size, alignment;
    std::vector<size_t> offsets;  // of the fields, in declaration order
    std::vector<size_t> expectedOffsets;
};

TEST(RecordLayout, SizesAlignmentsAndFieldOffsets) {
    const Layout layouts[] = {
        {"__tagKelnRect",
         sizeof(__tagKelnRect),
         alignof(__tagKelnRect),
         {offsetof(__tagKelnRect, left), offsetof(__tagKelnRect, top),
          offsetof(__tagKelnRect, right), offsetof(__tagKelnRect, bottom)},
         {0, 4, 8, 12}},
        {"_tagKelnSize",
         sizeof(_tagKelnSize),
         alignof(_tagKelnSize),
         {offsetof(_tagKelnSize, width), offsetof(_tagKelnSize, height)},
         {0, 4}},
        {"KRectangle",
         sizeof(KRectangle),
         alignof(KRectangle),
         {offsetof(KRectangle, x), offsetof(KRectangle, y), offsetof(KRectangle, width),
          offsetof(KRectangle, height)},
         {0, 4, 8, 12}},
        {"KPOINTF",
         sizeof(KPOINTF),
         alignof(KPOINTF),
         {offsetof(KPOINTF, x), offsetof(KPOINTF, y)},
         {0, 4}},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.record);
        EXPECT_EQ(l.size, 4 * l.expectedOffsets.size());
        EXPECT_EQ(l.alignment, 4u);
        EXPECT_EQ(l.offsets, l.expectedOffsets);
    }
}

TEST(RecordLayout, FieldTypes) {
    EXPECT_TRUE((std::is_same_v<decltype(__tagKelnRect::left), int32_t>));
    EXPECT_TRUE((std::is_same_v<decltype(__tagKelnRect::bottom), int32_t>));
    EXPECT_TRUE((std::is_same_v<decltype(_tagKelnSize::height), int32_t>));
    EXPECT_TRUE((std::is_same_v<decltype(KRectangle::height), int32_t>));
    EXPECT_TRUE((std::is_same_v<decltype(KPOINTF::y), float>));
    EXPECT_TRUE(std::is_empty_v<roiCalculator>);
    EXPECT_FALSE(std::is_polymorphic_v<roiCalculator>);
}

}  // namespace
