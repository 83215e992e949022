// The writer of form files: what it nests where, and what it stores.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Streaming.h"
#include "tests/support/StreamedNode.h"

namespace {

// A root that owns four nodes: A encloses B, B encloses C, and D names as its parent a node
// outside the root, so the file holds D at the top.
struct NodeTree {
  std::unique_ptr<TStreamedNode> Outsider = std::make_unique<TStreamedNode>(nullptr);
  std::unique_ptr<TStreamedNode> Root = std::make_unique<TStreamedNode>(nullptr);
  TStreamedNode* Make(const char16_t* Name, TComponent* Parent, int32_t Weight = 0) {
    auto* Node = new TStreamedNode(Root.get());
    Node->SetName(Name);
    Node->FParentNode = Parent;
    Node->SetWeight(Weight);
    return Node;
  }
  NodeTree() {
    Root->SetName(u"Root");
    Outsider->SetName(u"Outsider");
    TStreamedNode* A = Make(u"A", nullptr, 3);
    TStreamedNode* B = Make(u"B", A);
    Make(u"C", B);
    Make(u"D", Outsider.get());
  }
};

TEST(StreamingWriter, NestsEachComponentInTheOneItsParentHookNamesWithinTheRoot) {
  NodeTree Tree;
  EXPECT_EQ(WriteComponentFile(Tree.Root.get()), R"({
  "name": "Root",
  "class": "TStreamedNode",
  "children": [
    {
      "name": "A",
      "class": "TStreamedNode",
      "properties": {
        "Weight": 3
      },
      "children": [
        {
          "name": "B",
          "class": "TStreamedNode",
          "children": [
            {
              "name": "C",
              "class": "TStreamedNode"
            }
          ]
        }
      ]
    },
    {
      "name": "D",
      "class": "TStreamedNode"
    }
  ]
}
)");
}

TEST(StreamingWriter, AComponentOfAnUnregisteredClassFailsTheWholeFile) {
  NodeTree Tree;
  auto* Stray = new TComponent(Tree.Root.get());
  Stray->SetName(u"Stray");
  EXPECT_THROW(WriteComponentFile(Tree.Root.get()), Exception);
}

}  // namespace
