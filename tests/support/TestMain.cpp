// Every test program runs on the offscreen window system: no display is needed.
#include <gtest/gtest.h>

#include "platform/Forms.h"
#include "platform/backends/headless/Headless.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  Headless::Use();
  Application->Initialize();
  return RUN_ALL_TESTS();
}
