// The reader of form files: where it puts what it makes, when the root hears that the file is
// read, and what a bad file leaves.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "platform/Streaming.h"
#include "tests/support/StreamedNode.h"

namespace {

constexpr std::string_view kTree = R"({
  "name": "Root",
  "class": "TStreamedNode",
  "children": [
    {"name": "A", "class": "TStreamedNode", "properties": {"Weight": 3},
     "children": [{"name": "B", "class": "TStreamedNode",
                   "children": [{"name": "C", "class": "TStreamedNode"}]}]},
    {"name": "D", "class": "TStreamedNode"}
  ]
})";

TStreamedNode* Owned(TComponent* Root, const char16_t* Name) {
  for (int32_t I = 0; I < Root->ComponentCount(); ++I)
    if (Root->Components(I)->Name() == Name)
      return dynamic_cast<TStreamedNode*>(Root->Components(I));
  return nullptr;
}

TEST(StreamingReader, PutsEachComponentIntoTheOneThatEnclosesItInTheFileOnce) {
  TStreamedNode Root(nullptr);
  ReadComponentFile(&Root, kTree, "tree.json");
  const std::map<std::u16string, const char16_t*> Enclosing = {
      {u"A", u"Root"}, {u"B", u"A"}, {u"C", u"B"}, {u"D", u"Root"}};
  ASSERT_EQ(Root.ComponentCount(), 4);
  for (const auto& [Name, ParentName] : Enclosing) {
    SCOPED_TRACE(StringToUtf8(Name));
    TStreamedNode* Node = Owned(&Root, Name.c_str());
    ASSERT_NE(Node, nullptr);
    EXPECT_EQ(Node->FParentCalls, 1);
    ASSERT_NE(Node->FParentNode, nullptr);
    EXPECT_EQ(Node->FParentNode->Name(), ParentName);
  }
  EXPECT_EQ(Owned(&Root, u"A")->Weight(), 3);
  EXPECT_EQ(Root.FParentCalls, 0);
}

// Loaded comes once, after every component of the file exists; reading the registered form
// file of a class (what CreateForm does before it runs OnCreate itself) leaves it out.
class TFiledNode : public TStreamedNode {
 public:
  using TStreamedNode::TStreamedNode;
};
const bool FiledNodeRegistered =
    RegisterStreamedClass(typeid(TFiledNode), {"TFiledNode", "TStreamedNode", nullptr, {}, {}, {}});
constexpr std::string_view kFiledNodeFile =
    R"({"name": "Root", "class": "TFiledNode", "children": [{"name": "A", "class": "TStreamedNode"}]})";
const bool FiledNodeFileRegistered =
    RegisterFormFile(typeid(TFiledNode), kFiledNodeFile, "FiledNode.form.json");

TEST(StreamingReader, TellsTheRootOnceTheWholeFileIsRead) {
  TStreamedNode Root(nullptr);
  ReadComponentFile(&Root, kTree, "tree.json");
  EXPECT_EQ(Root.FLoadedWith, 4);

  TFiledNode FromItsFile(nullptr);
  ASSERT_TRUE(ReadFormFileOf(&FromItsFile));
  EXPECT_EQ(FromItsFile.ComponentCount(), 1);
  EXPECT_EQ(FromItsFile.FLoadedWith, -1);
}

TEST(StreamingReader, ABadFileDeletesWhatItMadeAndTellsTheRootNothing) {
  TStreamedNode Root(nullptr);
  std::string Broken(kTree);
  Broken.replace(Broken.find("\"D\", \"class\": \"TStreamedNode\""), 29,
                 "\"D\", \"class\": \"TNoSuchClass\"");
  EXPECT_THROW(ReadComponentFile(&Root, Broken, "tree.json"), Exception);
  EXPECT_EQ(Root.ComponentCount(), 0);
  EXPECT_EQ(Root.FLoadedWith, -1);
}

}  // namespace
