#include "platform/Classes.h"

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  BeginDestruction();
  if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

void TComponent::BeginDestruction() {
  Destroying();
  if (FTornDown) return;
  FTornDown = true;
  // Tell every partner, each of which forgets us; a partner may remove itself meanwhile.
  while (!FFreeNotifies.empty()) {
    TComponent* Partner = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    std::erase(Partner->FFreeNotifies, this);
    Partner->Notification(this, opRemove);
  }
  DestroyComponents();
}

void TComponent::Destroying() {
  FComponentState.Include(csDestroying);
  FLife.reset();
}

std::weak_ptr<const void> TComponent::LifeToken() const {
  if (FComponentState.Contains(csDestroying)) return {};
  if (FLife == nullptr) FLife = std::make_shared<const bool>(true);
  return FLife;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (AComponent->FOwner != nullptr) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

// Searched from the back: an owner deletes its components the last first, and a component is
// most often deleted before those made after it; a search from the front made the deletion of
// a form with many components quadratic.
void TComponent::RemoveComponent(TComponent* AComponent) {
  const auto Found = std::find(FComponents.rbegin(), FComponents.rend(), AComponent);
  if (Found != FComponents.rend()) FComponents.erase(std::next(Found).base());
  if (AComponent->FOwner == this) AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* Instance = FComponents.back();
    RemoveComponent(Instance);
    delete Instance;
  }
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
    FFreeNotifies.push_back(AComponent);
  if (std::find(AComponent->FFreeNotifies.begin(), AComponent->FFreeNotifies.end(), this) ==
      AComponent->FFreeNotifies.end())
    AComponent->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr) return;
  std::erase(FFreeNotifies, AComponent);
  std::erase(AComponent->FFreeNotifies, this);
}

void TComponent::Notification(TComponent*, TOperation) {}
