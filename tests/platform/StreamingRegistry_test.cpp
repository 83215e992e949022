// The class registry of form files: classes by name and by type, their properties along the
// chain of bases, and the table of form files built into the program.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/Streaming.h"
#include "tests/support/StreamedNode.h"

namespace {

// Adds Flag to the Weight that its base publishes, which gives the tests a chain of two registered
// classes to walk.
class TDerivedNode : public TStreamedNode {
 public:
  using TStreamedNode::TStreamedNode;
  bool Flag() const { return FFlag; }
  void SetFlag(bool Value) { FFlag = Value; }

 private:
  bool FFlag = false;
};

// Stays out of both the class registry and the form file table, although its base is a registered
// class; the tests use it for lookups that must find nothing.
class TFileless : public TStreamedNode {
 public:
  using TStreamedNode::TStreamedNode;
};

// The initialiser of a namespace-scope constant makes the call, so the class is registered before
// a test body looks it up.
const bool DerivedRegistered = RegisterStreamedClass(
    typeid(TDerivedNode),
    {"TDerivedNode",
     "TStreamedNode",
     nullptr,
     {Published::Boolean<TDerivedNode>("Flag", &TDerivedNode::Flag, &TDerivedNode::SetFlag, false)},
     {},
     {}});
constexpr std::string_view kDerivedFile = R"({"name": "N", "class": "TDerivedNode"})";
const bool DerivedFileRegistered =
    RegisterFormFile(typeid(TDerivedNode), kDerivedFile, "Derived.form.json");

TEST(StreamingRegistry, FindsClassesByNameAndComponentsByTheirDynamicType) {
  TDerivedNode Derived(nullptr);
  TFileless Unregistered(nullptr);
  ASSERT_NE(FindStreamedClass("TDerivedNode"), nullptr);
  EXPECT_EQ(FindStreamedClass("TDerivedNode")->Base, "TStreamedNode");
  EXPECT_EQ(FindStreamedClass("TNoSuchClass"), nullptr);
  // Compares addresses: the lookup by object and the lookup by name must reach the same registry
  // entry.
  EXPECT_EQ(StreamedClassOf(&Derived), FindStreamedClass("TDerivedNode"));
  // A registered base is not enough: the answer must be null, not the entry of TStreamedNode.
  EXPECT_EQ(StreamedClassOf(&Unregistered), nullptr);
  const std::vector<std::string> Names = StreamedClassNames();
  // Counts one name instead of comparing the whole list, since TStreamedNode is registered in this
  // program too.
  EXPECT_EQ(std::count(Names.begin(), Names.end(), "TDerivedNode"), 1);
}

TEST(StreamingRegistry, PublishedPropertiesListTheBasesFirst) {
  std::vector<std::string> Names;
  for (const TPublishedProperty* P : PublishedProperties(*FindStreamedClass("TDerivedNode")))
    Names.push_back(P->Name);
  EXPECT_EQ(Names, (std::vector<std::string>{"Weight", "Flag"}));
}

TEST(StreamingRegistry, TheFormFileTableAnswersForRegisteredClassesOnly) {
  struct Row {
    std::type_index Type;
    std::string_view Text;
  };
  // An empty Text marks a type without a form file, and below it selects the branch that expects
  // RequireFormFile to throw.
  const Row Rows[] = {{typeid(TDerivedNode), kDerivedFile}, {typeid(TFileless), {}}};
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Type.name());
    EXPECT_EQ(FormFileTextOf(R.Type), R.Text);
    if (R.Text.empty())
      EXPECT_THROW(RequireFormFile(R.Type, "Fileless.form.json"), Exception);
    else
      EXPECT_NO_THROW(RequireFormFile(R.Type, "Derived.form.json"));
  }
}

}  // namespace
