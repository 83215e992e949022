#pragma once
// The demonstration form, made as the program makes it (its OnCreate runs), shown on the
// offscreen window system and painted once; deleted after each test.

#include <gtest/gtest.h>

#include "platform/backends/headless/Headless.h"
#include "platform/testing/FormInspection.h"
#include "support/DemoForm.h"

class DemoFormTest : public testing::Test {
 protected:
  void SetUp() override {
    Headless::Use();
    Form = NewDemoForm();
    Form->Show();
    Headless::RunUntilIdle();
  }
  void TearDown() override { delete Form; }
  TForm1* Form = nullptr;
};
