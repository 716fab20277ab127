// The base library's growable array: a plain record that its owner sets up and frees, grown
// by free functions that return HRESULT-style codes.
#pragma once

#include <cstddef>
#include <cstdint>

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);

struct AppArray {
  // 1: each element is one pointer (element size sizeof(void*)), slots added by growth
  // are zeroed; 0: elements are values copied in, added slots are not initialised.
  uint32_t mode = 0;
  void* data = nullptr;
  uint32_t element_size = 0;
  uint32_t count = 0;
  uint32_t capacity = 0;
};

constexpr uint32_t kAppArrayPointerMode = 1;
constexpr uint32_t kAppArrayElementMode = 0;

// Growths that moved existing storage, for the debug overlay.
extern uint32_t AppArrayReallocCount;

HRESULT ArrayAppend(AppArray* array, const void* element);
HRESULT ArrayPushBack(AppArray* array, const void* element);
HRESULT ArrayResize(AppArray* array, uint32_t n);
HRESULT ArraySetCount(AppArray* array, uint32_t n);
HRESULT ArrayGrowTo(AppArray* array, uint32_t n, bool growth);
// The storage after making room for `more` elements (0 counts as 1); the new capacity goes
// to *out_capacity for the caller to store. Null on failure.
void* ArrayReserve(AppArray* array, uint32_t more, float factor, uint32_t* out_capacity);
void FreeBuffer(void* block);

// Element i of a value-mode array (no bounds check, as the array's users index it).
template <typename T>
T* ArrayAt(const AppArray& a, uint32_t i) {
  return reinterpret_cast<T*>(static_cast<uint8_t*>(a.data) + static_cast<size_t>(i) * a.element_size);
}
// Slot i of a pointer-mode array.
template <typename T>
T* ArrayPtrAt(const AppArray& a, uint32_t i) {
  return static_cast<T*>(static_cast<void**>(a.data)[i]);
}
