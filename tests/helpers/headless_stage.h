#pragma once

// A test fixture on a headless runtime with the shipped assets: a stage with no game on it,
// whose clock the test moves itself.

#include <gtest/gtest.h>

#include <memory>

#include "engine/runtime.h"

namespace kb::test {

class HeadlessStageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RuntimeConfig rc;
        rc.headless = true;
        rc.assetDir = KELLABY_ASSETS_DIR;
        rt = Runtime::create(rc);
        ASSERT_TRUE(rt);
    }
    Stage& stage() { return rt->stage(); }
    std::unique_ptr<Runtime> rt;
};

}  // namespace kb::test
