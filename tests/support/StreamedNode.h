#pragma once
// A component that is not a control but encloses others in form files, through the hooks every
// component has: what the form file's reader and writer do with such hooks is theirs, not the
// controls'. It records what the reader told it.

#include <string>
#include <vector>

#include "platform/Streaming.h"

class TStreamedNode : public TComponent {
 public:
  explicit TStreamedNode(TComponent* AOwner) : TComponent(AOwner) {}

  TComponent* GetParentComponent() const override { return FParentNode; }
  void SetParentComponent(TComponent* Value) override {
    FParentNode = Value;
    ++FParentCalls;
  }
  void Loaded() override { FLoadedWith = ComponentCount(); }

  int32_t Weight() const { return FWeight; }
  void SetWeight(int32_t Value) { FWeight = Value; }

  TComponent* FParentNode = nullptr;
  int FParentCalls = 0;
  int32_t FLoadedWith = -1;  // how many components the root owned when Loaded ran; -1: never

 private:
  int32_t FWeight = 0;
};

inline const bool StreamedNodeRegistered = RegisterStreamedClass(
    typeid(TStreamedNode),
    {"TStreamedNode",
     "",
     [](TComponent* AOwner) -> TComponent* { return new TStreamedNode(AOwner); },
     {Published::Number<TStreamedNode>("Weight", &TStreamedNode::Weight, &TStreamedNode::SetWeight,
                                       0)},
     {},
     {}});
