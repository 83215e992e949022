#pragma once
// One descriptor that becomes readable when any of several does (an epoll set), so that the
// message loop, which sleeps on one backend descriptor beside its wake-up, also wakes for the
// clipboard's own X connection.

class DescriptorSet {
 public:
  DescriptorSet();
  ~DescriptorSet();
  DescriptorSet(const DescriptorSet&) = delete;
  DescriptorSet& operator=(const DescriptorSet&) = delete;

  // False when the set could not be made or the descriptor not added.
  bool Add(int Descriptor);
  // -1 when the set could not be made.
  int Descriptor() const { return FSet; }

 private:
  int FSet = -1;
};
