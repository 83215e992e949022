#pragma once
// Components with owner-managed lifetime and free notification, and the list types.

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/System.h"

class EListError : public Exception {
 public:
  using Exception::Exception;
};

// An ordered list of references. The indexed read checks its index and throws EListError
// "List index out of bounds (%d)", as callers rely on.
template <typename T>
class TList {
 public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  T Items(int32_t Index) const {
    CheckIndex(Index);
    return FItems[static_cast<size_t>(Index)];
  }
  T operator[](int32_t Index) const { return Items(Index); }
  int32_t Add(T Item) {
    FItems.push_back(Item);
    return Count() - 1;
  }
  void Insert(int32_t Index, T Item) {
    if (Index < 0 || Index > Count()) Error(Index);
    FItems.insert(FItems.begin() + Index, Item);
  }
  void Delete(int32_t Index) {
    CheckIndex(Index);
    FItems.erase(FItems.begin() + Index);
  }
  int32_t IndexOf(T Item) const {
    auto It = std::find(FItems.begin(), FItems.end(), Item);
    return It == FItems.end() ? -1 : static_cast<int32_t>(It - FItems.begin());
  }
  // Deletes the first occurrence; returns its former index, or -1 when absent.
  int32_t Remove(T Item) {
    const int32_t Index = IndexOf(Item);
    if (Index >= 0) Delete(Index);
    return Index;
  }
  // Takes the item out of CurIndex and reinserts it at NewIndex; the items between shift by one.
  void Move(int32_t CurIndex, int32_t NewIndex) {
    if (CurIndex == NewIndex) return;
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    T Item = FItems[static_cast<size_t>(CurIndex)];
    FItems.erase(FItems.begin() + CurIndex);
    FItems.insert(FItems.begin() + NewIndex, Item);
  }
  void Clear() { FItems.clear(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  void CheckIndex(int32_t Index) const {
    if (Index < 0 || Index >= Count()) Error(Index);
  }
  [[noreturn]] static void Error(int32_t Index) {
    std::string Text = "List index out of bounds (" + std::to_string(Index) + ")";
    throw EListError(String(Text.begin(), Text.end()));
  }
  std::vector<T> FItems;
};

// A TList behind a recursive lock: the thread that holds it may lock it again, and each
// LockList is matched by one UnlockList.
template <typename T>
class TThreadList {
 public:
  TList<T>* LockList() {
    FLock.lock();
    return &FList;
  }
  void UnlockList() { FLock.unlock(); }

 private:
  std::recursive_mutex FLock;
  TList<T> FList;
};

enum TComponentStateItem : uint8_t { csLoading, csReading, csWriting, csDestroying, csDesigning };
using TComponentState = TSet<TComponentStateItem>;

enum TOperation : uint8_t { opInsert, opRemove };

// A component is deleted by its owner, in the owner's destructor, in reverse order of
// insertion; a component deleted first leaves its owner's list. Components that asked for
// free notification learn of each other's deletion through Notification(c, opRemove).
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  int32_t ComponentCount() const { return static_cast<int32_t>(FComponents.size()); }
  TComponent* Components(int32_t Index) const { return FComponents.at(static_cast<size_t>(Index)); }
  const String& Name() const { return FName; }
  void SetName(const String& Value) { FName = Value; }
  TComponentState ComponentState() const { return FComponentState; }

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  // Deletes every owned component, the last inserted first.
  void DestroyComponents();

  // Asks to be told, through Notification(AComponent, opRemove), when AComponent is deleted;
  // the request is mutual.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // A token that expires when the component's destruction begins (see TComponentRef).
  std::weak_ptr<const void> LifeToken() const;

  // Form files: the component that encloses this one in a file (a control's parent), or null;
  // the reader puts each component it made into the one that encloses it in the file.
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(TComponent*) {}
  // Runs on the root once a form file has been read into it.
  virtual void Loaded() {}

 protected:
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  // Marks the component as being edited in a form designer (csDesigning) or not.
  void SetDesigning(bool Value) {
    if (Value)
      FComponentState.Include(csDesigning);
    else
      FComponentState.Exclude(csDesigning);
  }
  // Marks the component as being destroyed. Every destructor of a class that needs
  // csDestroying during its own teardown calls it first; it is idempotent.
  void Destroying();
  // The teardown that must see the whole object: marks it destroying, tells the partners of
  // free notification, then deletes what it owns. A destructor calls it while its class's
  // members are still alive (a control: before its window procedure goes), so that owned
  // components may still use their owner; it runs once.
  void BeginDestruction();

 private:
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  String FName;
  TComponentState FComponentState;
  bool FTornDown = false;
  mutable std::shared_ptr<const bool> FLife;  // made on the first LifeToken request
};

// A reference to a component that knows when the component goes: from the moment its
// destruction begins, Get() is null. Handlers may delete anything, so code that calls out to
// user code (an event, a virtual key or mouse method, Perform through a replaceable window
// procedure) takes one of these before the call and asks it afterwards, instead of touching
// the component blindly. Main thread only, like the components themselves.
template <typename T>
class TComponentRef {
 public:
  TComponentRef() = default;
  TComponentRef(T* Component)  // implicit, as a plain pointer converts
      : FComponent(Component) {
    if (Component != nullptr) FLife = Component->LifeToken();
  }
  T* Get() const { return FLife.expired() ? nullptr : FComponent; }
  bool Alive() const { return Get() != nullptr; }
  T* operator->() const { return Get(); }

 private:
  T* FComponent = nullptr;
  std::weak_ptr<const void> FLife;
};
