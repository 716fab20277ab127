// Sequence window arithmetic.
#include "net/SeqWindow.h"

namespace net {

// Turns a sequence number into a signed offset from the base, and that offset into an index of the
// slot ring. Advance moves the base and the ring start together, so slots that stay in the window
// keep their bytes without copying.
void SeqWindow::Reset() {
  present_.fill(0);
  base_ = 0;
}

void SeqWindow::ClearAll() { present_.fill(0); }

int SeqWindow::Get(uint32_t q, uint8_t** buffer) {
  int32_t d = Offset(q);
  if (!InWindow(d)) return -1;
  int i = Index(d);
  if (!present_[i]) return 0;
  if (buffer) *buffer = slots_[i].data();
  return 1;
}

bool SeqWindow::Has(uint32_t q) const {
  int32_t d = Offset(q);
  return InWindow(d) && present_[Index(d)] != 0;
}

int SeqWindow::Classify(uint32_t q) const {
  int32_t d = Offset(q);
  if (!InWindow(d)) return kOutside;
  if (d == 0) return kAtBase;
  return d > 0 ? kAhead : kBehind;
}

void SeqWindow::Advance(int32_t n) {
  base_ = static_cast<int32_t>(static_cast<uint32_t>(base_) + static_cast<uint32_t>(n));
  if (n > kSize || n < -kSize) {
    ClearAll();
    return;
  }
  ring_start_ = ((ring_start_ + n) % kSize + kSize) % kSize;
  // Moving forward by 3 clears offsets 47 to 49, whose slots still hold the three sequences that
  // fell off the low end.
  if (n > 0) {
    for (int32_t d = kHighest - n + 1; d <= kHighest; ++d) present_[Index(d)] = 0;
  } else {
    for (int32_t d = kLowest; d <= kLowest - n - 1; ++d) present_[Index(d)] = 0;
  }
}

uint8_t* SeqWindow::Slot(uint32_t q) {
  int32_t d = Offset(q);
  return InWindow(d) ? slots_[Index(d)].data() : nullptr;
}

void SeqWindow::Mark(uint32_t q) {
  int32_t d = Offset(q);
  if (InWindow(d)) present_[Index(d)] = 1;
}

}  // namespace net
