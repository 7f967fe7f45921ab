// A table of cases as a parameterised test. Each row is a struct whose `name` names its
// test (with CaseName: "Table/ZoomTest.ConvertsRect/HalfOutOfTheImage") and stands for the
// row in a failure's text, where gtest would print its bytes:
//
//   struct ZoomCase { const char* name; __tagKelnRect in; ... };
//   ROI_TABLE_TEST(ZoomTest, ZoomCase);
//   TEST_P(ZoomTest, ConvertsRect) { const ZoomCase& c = GetParam(); ... }
//   INSTANTIATE_TEST_SUITE_P(Table, ZoomTest, testing::Values(...), CaseName());
//
// A second table of the same rows derives from TableTest<Row> itself.
#ifndef ROI_TESTS_TABLE_TEST_H
#define ROI_TESTS_TABLE_TEST_H

#include <gtest/gtest.h>

#include <ostream>

#include "caseName.h"

template <class Row>
class TableTest : public testing::TestWithParam<Row> {};

// At namespace scope, beside the rows: the fixture, and the rows printed by their names.
#define ROI_TABLE_TEST(Test, Row)                                     \
    [[maybe_unused]] void PrintTo(const Row& row, std::ostream* os) { \
        *os << row.name;                                              \
    }                                                                 \
    class Test : public TableTest<Row> {}

#endif  // ROI_TESTS_TABLE_TEST_H
