/*
 * Wraps an epoll instance; if creating it fails, FSet stays negative, which makes Add refuse every
 * descriptor and leaves the destructor nothing to close.
 */
#include "platform/backends/sdl/DescriptorSet.h"

#include <sys/epoll.h>
#include <unistd.h>

DescriptorSet::DescriptorSet() : FSet(epoll_create1(EPOLL_CLOEXEC)) {}

DescriptorSet::~DescriptorSet() {
  if (FSet >= 0) close(FSet);
}

bool DescriptorSet::Add(int Descriptor) {
  if (FSet < 0 || Descriptor < 0) return false;
  epoll_event Event{};
  Event.events = EPOLLIN;  // level-triggered: readable for as long as anything waits unread
  Event.data.fd = Descriptor;
  return epoll_ctl(FSet, EPOLL_CTL_ADD, Descriptor, &Event) == 0;
}
