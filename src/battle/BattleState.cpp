// The battle state's hash, snapshot and difference, all walking VisitBattleState.
#include "battle/BattleState.h"

#include <cstring>

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

class Hasher : public BattleStateWalker<Hasher> {
 public:
  static constexpr bool kNamesFields = false;
  static constexpr bool kWholeNumberArrays = true;
  template <class T>
  void Value(T& field) {
    Bytes(&field, sizeof(T));
  }
  template <class T>
  void Numbers(T* first, size_t n) {
    Bytes(first, sizeof(T) * n);
  }
  template <class P>
  void Link(P*&, int32_t index, P* (*)(int32_t)) {
    Bytes(&index, sizeof index);
  }
  template <class P>
  void Data(P*& field) {
    uint8_t present = field != nullptr ? 1 : 0;
    Bytes(&present, 1);
  }
  uint64_t hash = kFnvOffset;

 private:
  // Whole 64-bit words where the field has them (in the host's little-endian order, which
  // every machine the game runs on shares), then the bytes left over.
  void Bytes(const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      hash ^= word;
      hash *= kFnvPrime;
    }
    for (; i < size; ++i) {
      hash ^= bytes[i];
      hash *= kFnvPrime;
    }
  }
};

// Numbers by their bytes, links as pool numbers, data pointers as they are; into a buffer
// that already has the size of the state.
class Saver : public BattleStateWalker<Saver> {
 public:
  static constexpr bool kNamesFields = false;
  static constexpr bool kWholeNumberArrays = true;
  explicit Saver(size_t size) : out(size) {}
  template <class T>
  void Value(T& field) {
    Put(&field, sizeof(T));
  }
  template <class T>
  void Numbers(T* first, size_t n) {
    Put(first, sizeof(T) * n);
  }
  template <class P>
  void Link(P*&, int32_t index, P* (*)(int32_t)) {
    Put(&index, sizeof index);
  }
  template <class P>
  void Data(P*& field) {
    Put(&field, sizeof field);
  }
  BattleSnapshot out;

 private:
  void Put(const void* data, size_t size) {
    if (out.size() - at_ < size) return;  // cannot happen: the size was counted by the walk
    std::memcpy(out.data() + at_, data, size);
    at_ += size;
  }
  size_t at_ = 0;
};

// Reads a snapshot back in walk order; every read is checked against the snapshot's end.
class SnapshotCursor {
 public:
  explicit SnapshotCursor(const BattleSnapshot& s) : s_(s) {}
  template <class T>
  bool Read(T* value) {
    return ReadBytes(value, sizeof(T));
  }
  bool ReadBytes(void* out, size_t size) {
    if (s_.size() - at_ < size) return false;
    std::memcpy(out, s_.data() + at_, size);
    at_ += size;
    return true;
  }
  // The next `size` bytes in place, or null past the end.
  const uint8_t* Take(size_t size) {
    if (s_.size() - at_ < size) return nullptr;
    const uint8_t* p = s_.data() + at_;
    at_ += size;
    return p;
  }

 private:
  const BattleSnapshot& s_;
  size_t at_ = 0;
};

class Restorer : public BattleStateWalker<Restorer> {
 public:
  static constexpr bool kNamesFields = false;
  explicit Restorer(const BattleSnapshot& s) : in_(s) {}
  static constexpr bool kWholeNumberArrays = true;
  template <class T>
  void Value(T& field) {
    ok &= in_.Read(&field);
  }
  template <class T>
  void Numbers(T* first, size_t n) {
    ok &= in_.ReadBytes(first, sizeof(T) * n);
  }
  template <class P>
  void Link(P*& field, int32_t, P* (*from_index)(int32_t)) {
    int32_t index = -1;
    ok &= in_.Read(&index);
    field = from_index(index);
  }
  template <class P>
  void Data(P*& field) {
    ok &= in_.Read(&field);
  }
  bool ok = true;

 private:
  SnapshotCursor in_;
};

// Walks two snapshots side by side and stops at the first field that differs.
class Comparer : public BattleStateWalker<Comparer> {
 public:
  Comparer(const BattleSnapshot& a, const BattleSnapshot& b) : a_(a), b_(b) {}
  static constexpr bool kWholeNumberArrays = true;
  template <class T>
  void Value(T&) {
    T x{}, y{};
    Compare(x, y);
  }
  template <class T>
  void Numbers(T*, size_t n) {
    const uint8_t* x = a_.Take(sizeof(T) * n);
    const uint8_t* y = b_.Take(sizeof(T) * n);
    if (!x || !y || !first.empty() || std::memcmp(x, y, sizeof(T) * n) == 0) return;
    for (size_t i = 0; i < n; ++i) {
      if (std::memcmp(x + i * sizeof(T), y + i * sizeof(T), sizeof(T)) != 0) {
        first = ElementPath(i);
        return;
      }
    }
  }
  template <class P>
  void Link(P*&, int32_t, P* (*)(int32_t)) {
    int32_t x = 0, y = 0;
    Compare(x, y);
  }
  template <class P>
  void Data(P*&) {
    P* x = nullptr;
    P* y = nullptr;
    if (!a_.Read(&x) || !b_.Read(&y)) return;
    if (first.empty() && (x == nullptr) != (y == nullptr)) first = Path();
  }
  std::string first;

 private:
  template <class T>
  void Compare(T& x, T& y) {
    if (!a_.Read(&x) || !b_.Read(&y)) return;
    if (first.empty() && std::memcmp(&x, &y, sizeof(T)) != 0) first = Path();
  }
  SnapshotCursor a_, b_;
};

}  // namespace

int32_t DataSetLinkIndex(const CharaDataSet* set) {
  for (size_t i = 0; i < CharaDataSets.size(); ++i) {
    if (&CharaDataSets[i] == set) return static_cast<int32_t>(i);
  }
  return -1;
}

CharaDataSet* DataSetFromLinkIndex(int32_t index) {
  if (index < 0 || index >= kCharaDataSetCount) return nullptr;
  return &CharaDataSets[static_cast<size_t>(index)];
}

namespace {

class SizeCounter : public BattleStateWalker<SizeCounter> {
 public:
  static constexpr bool kNamesFields = false;
  static constexpr bool kWholeNumberArrays = true;
  template <class T>
  void Value(T&) {
    size += sizeof(T);
  }
  template <class T>
  void Numbers(T*, size_t n) {
    size += sizeof(T) * n;
  }
  template <class P>
  void Link(P*&, int32_t, P* (*)(int32_t)) {
    size += sizeof(int32_t);
  }
  template <class P>
  void Data(P*&) {
    size += sizeof(P*);
  }
  size_t size = 0;
};

// The walk has the same shape for the whole run.
size_t BattleStateSize() {
  static const size_t size = [] {
    SizeCounter counter;
    VisitBattleState(counter);
    return counter.size;
  }();
  return size;
}

}  // namespace

uint64_t HashBattleState() {
  Hasher h;
  VisitBattleState(h);
  return h.hash;
}

BattleSnapshot SaveBattleState() {
  Saver s(BattleStateSize());
  VisitBattleState(s);
  return std::move(s.out);
}

bool RestoreBattleState(const BattleSnapshot& snapshot) {
  if (snapshot.size() != BattleStateSize()) return false;
  Restorer r(snapshot);
  VisitBattleState(r);
  return r.ok;
}

std::string FirstStateDifference(const BattleSnapshot& a, const BattleSnapshot& b) {
  if (a.size() != b.size()) return "snapshot size";
  Comparer c(a, b);
  VisitBattleState(c);
  return c.first;
}
