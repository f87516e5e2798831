#pragma once

#include <string>

#include <gtest/gtest.h>

namespace testing_support {

// Names parameterised tests after their rows' `name`.
struct CaseName {
    template <typename Param>
    std::string operator()(const testing::TestParamInfo<Param>& info) const {
        return info.param.name;
    }
};

}  // namespace testing_support
