// The name of a parameterised test's case: the name of its row in the table, so that a
// failure reads "Table/CropTest.ConvertsRect/IntoCropFullChain".
#ifndef ROI_TESTS_CASE_NAME_H
#define ROI_TESTS_CASE_NAME_H

#include <gtest/gtest.h>

#include <string>

struct CaseName {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const {
        return info.param.name;
    }
};

#endif  // ROI_TESTS_CASE_NAME_H
