#include "frontends/key_queue.h"

namespace dz {

int KeyQueue::Deliver(KeySink& sink) {
  int delivered = 0;
  bool blocked = false;  // an ordinary press waits: the ordinary ones behind it wait too
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (sink.Captures(*it) || (!blocked && !sink.Full())) {
      sink.Press(*it);
      it = waiting_.erase(it);
      ++delivered;
    } else {
      blocked = true;
      ++it;
    }
  }
  return delivered;
}

}  // namespace dz
