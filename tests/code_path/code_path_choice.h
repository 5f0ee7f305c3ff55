// SPDX-License-Identifier: BSD-2-Clause
// Runs a stretch of a test on one code path and goes back to the one the
// process had chosen, and names the paths for test parameters.
#ifndef RO3DIZOREV_CODE_PATH_CHOICE_H
#define RO3DIZOREV_CODE_PATH_CHOICE_H

#include <gtest/gtest.h>

#include <string>

#include "code_path/code_path.h"

namespace testing_support {

class code_path_choice {
public:
    explicit code_path_choice(code_path path) : previous_(active_code_path())
    {
        chosen_ = use_code_path(path);
    }
    ~code_path_choice() { use_code_path(previous_); }
    code_path_choice(const code_path_choice&) = delete;
    code_path_choice& operator=(const code_path_choice&) = delete;

    bool chosen() const { return chosen_; }

private:
    code_path previous_;
    bool chosen_ = false;
};

inline std::string code_path_test_name(const ::testing::TestParamInfo<code_path>& info)
{
    return code_path_name(info.param);
}

}  // namespace testing_support

// Paths this build or processor lacks are skipped, and say so.
#define SKIP_WITHOUT_CODE_PATH(path)                                                                 \
    do {                                                                                             \
        if (!code_path_available(path))                                                              \
            GTEST_SKIP() << code_path_name(path) << " kernels not available on this build or processor"; \
    } while (0)

#endif
