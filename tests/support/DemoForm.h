#pragma once
// The demonstration form as the program makes it, but owned by nobody (the test deletes it):
// built from its form file, then its OnCreate run.

#include <stdexcept>

#include "demo/Unit1.h"
#include "platform/Streaming.h"

inline TForm1* NewDemoForm() {
  auto* Form = new TForm1(nullptr);
  try {
    if (!ReadFormFileOf(Form)) throw std::logic_error("TForm1 has no form file");
  } catch (...) {
    delete Form;
    throw;
  }
  Form->AfterConstruction();
  return Form;
}
