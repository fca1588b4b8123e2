// Common fixture: every test ends with no live automation object and no test
// object left alive.
#pragma once

#include <gtest/gtest.h>

#include "TestObjects.h"
#include "autocom/AutoCom.h"

class AutoComTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        aliveAtStart_ = TestObjectsAlive();
    }
    void TearDown() override {
        EXPECT_EQ(AutoCom_LiveObjectCount(), 0);
        EXPECT_EQ(TestObjectsAlive(), aliveAtStart_);
    }
    // A fresh TestObject wrapped; `raw` keeps one reference of its own.
    AutoComObject* Wrap(TestObject*& raw) {
        raw = new TestObject();
        AutoComObject* obj = AutoCom_WrapDispatch(static_cast<IDispatch*>(raw));
        return obj;
    }

private:
    LONG aliveAtStart_ = 0;
};
