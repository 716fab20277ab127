// Growth rules of AppArray. Sizes are computed in 64 bits and refused beyond 32, so a huge
// count fails as an allocation failure rather than wrapping.
#include "Quillkit/AppUtil.h"

#include <cstdlib>
#include <cstring>

// Grows an AppArray by moving it to a larger block and keeps its count, capacity and slot contents
// in step. Growth goes through either Regrow, which records the new capacity itself, or
// ArrayReserve, which swaps the storage but leaves the capacity for its caller to store. Both copy
// the live elements to a fresh block and free the old one, so pointers into the array do not
// survive a growth. When an allocation fails, the array keeps its old storage and count.
uint32_t AppArrayReallocCount = 0;

namespace {

constexpr float kDefaultGrowth = 1.3f;

// A zero-byte request is refused too, so a null result means failure and nothing else.
void* Allocate(uint64_t elements, uint32_t element_size) {
  uint64_t bytes = elements * element_size;
  if (elements > 0xFFFFFFFFu || bytes > 0x7FFFFFFFu || bytes == 0) return nullptr;
  return std::malloc(static_cast<size_t>(bytes));
}

// Moves the array to storage of `capacity` elements; false when it cannot be allocated.
bool Regrow(AppArray* a, uint64_t capacity) {
  void* block = Allocate(capacity, a->element_size);
  if (!block) return false;
  if (a->data) {
    std::memcpy(block, a->data, static_cast<size_t>(a->count) * a->element_size);
    std::free(a->data);
    ++AppArrayReallocCount;
  }
  a->data = block;
  a->capacity = static_cast<uint32_t>(capacity);
  return true;
}

void ZeroPointerSlots(AppArray* a, uint32_t from, uint32_t to) {
  if (a->mode == kAppArrayPointerMode && to > from) {
    std::memset(static_cast<uint8_t*>(a->data) + static_cast<size_t>(from) * a->element_size, 0,
                static_cast<size_t>(to - from) * a->element_size);
  }
}

void Store(AppArray* a, const void* element) {
  uint8_t* slot = static_cast<uint8_t*>(a->data) + static_cast<size_t>(a->count) * a->element_size;
  if (a->mode == kAppArrayPointerMode) {
    // Copies the pointer value itself, so the pointed-to object stays where it is and a null
    // element is simply stored as null.
    std::memcpy(slot, &element, sizeof(void*));
  } else {
    std::memcpy(slot, element, a->element_size);
  }
  ++a->count;
}

// Grows to `n` elements when the capacity is below it: `scaled` by 1.25, else exactly.
HRESULT GrowForCount(AppArray* a, uint32_t n, bool scaled) {
  // A count equal to the present one also fails: these functions only ever enlarge.
  if (a->element_size == 0 || n <= a->count) return E_FAIL;
  if (a->capacity < n) {
    // For n = 100 this gives 125; for n = 3 the product 3.75 is cut to 3, which still holds n.
    uint64_t cap = scaled ? static_cast<uint64_t>(static_cast<double>(n) * 1.25) : n;
    if (!Regrow(a, cap)) return E_FAIL;
  }
  ZeroPointerSlots(a, a->count, n);
  return S_OK;
}

}  // namespace

// A factor of 0 means 1.3, and one up to 1 allocates exactly the need. With 16 elements in a full
// array of 16, one more gives 17 * 1.3, cut to 22. a->capacity is not updated here, so the caller
// must store *out_capacity.
void* ArrayReserve(AppArray* a, uint32_t more, float factor, uint32_t* out_capacity) {
  if (a->element_size == 0) return nullptr;
  if (out_capacity) *out_capacity = a->capacity;
  uint64_t need = static_cast<uint64_t>(a->count) + (more == 0 ? 1 : more);
  if (a->data && need <= a->capacity) return a->data;
  if (factor == 0.0f) factor = kDefaultGrowth;
  uint64_t cap;
  if (factor <= 1.0f) {
    cap = need;
  } else if (a->capacity == 0) {
    cap = need < 16 ? 16 : need;
  } else {
    cap = static_cast<uint64_t>(static_cast<double>(need) * static_cast<double>(factor));
  }
  void* block = Allocate(cap, a->element_size);
  if (!block) return nullptr;
  if (out_capacity) *out_capacity = static_cast<uint32_t>(cap);
  if (a->data) {
    std::memcpy(block, a->data, static_cast<size_t>(a->count) * a->element_size);
    std::free(a->data);
    ++AppArrayReallocCount;
  }
  a->data = block;
  return block;
}

HRESULT ArrayAppend(AppArray* a, const void* element) {
  if (a->element_size == 0) return E_FAIL;
  if (!a->data || a->count >= a->capacity) {
    // The first block holds 16 elements; a full array of 16 then grows to 17 * 1.25, cut to 21.
    uint64_t cap = a->data ? static_cast<uint64_t>(static_cast<double>(a->count + 1ull) * 1.25) : 16;
    if (cap < a->count + 1ull) cap = a->count + 1ull;
    if (!Regrow(a, cap)) return E_OUTOFMEMORY;
    ZeroPointerSlots(a, a->count, a->capacity);
  }
  Store(a, element);
  return S_OK;
}

HRESULT ArrayPushBack(AppArray* a, const void* element) {
  uint32_t cap = 0;
  if (!ArrayReserve(a, 1, 0.0f, &cap)) return E_FAIL;
  uint32_t old = a->capacity;
  a->capacity = cap;
  // The old capacity is read before it is overwritten, so only slots that growth added are
  // cleared; without growth the range is empty.
  ZeroPointerSlots(a, old < a->count ? a->count : old, cap);
  Store(a, element);
  return S_OK;
}

HRESULT ArrayResize(AppArray* a, uint32_t n) {
  HRESULT hr = GrowForCount(a, n, true);
  if (hr == S_OK) a->count = n;
  return hr;
}

HRESULT ArraySetCount(AppArray* a, uint32_t n) {
  HRESULT hr = GrowForCount(a, n, false);
  if (hr == S_OK) a->count = n;
  return hr;
}

// Makes room only: the count stays as it was, unlike in ArrayResize and ArraySetCount.
HRESULT ArrayGrowTo(AppArray* a, uint32_t n, bool growth) {
  if (a->element_size == 0 || n <= a->count) return E_FAIL;
  uint32_t cap = 0;
  if (!ArrayReserve(a, n - a->count, growth ? 0.0f : 1.0f, &cap)) return E_FAIL;
  a->capacity = cap;
  ZeroPointerSlots(a, a->count, n);
  return S_OK;
}

void FreeBuffer(void* block) {
  if (block) std::free(block);
}
