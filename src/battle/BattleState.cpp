// The battle state's hash, snapshot and difference, all walking VisitBattleState.
#include "battle/BattleState.h"

#include <cstring>

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

template <class T>
void AppendBytes(std::vector<uint8_t>* out, const T& value) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out->insert(out->end(), bytes, bytes + sizeof(T));
}

class Hasher : public BattleStateWalker<Hasher> {
 public:
  static constexpr bool kNamesFields = false;
  template <class T>
  void Value(T& field) {
    Bytes(&field, sizeof(T));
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
  void Bytes(const void* data, size_t size) {
    uint8_t bytes[8];
    std::memcpy(bytes, data, size);
    for (size_t i = 0; i < size; ++i) {
      hash ^= bytes[i];
      hash *= kFnvPrime;
    }
  }
};

// Numbers by their bytes, links as pool numbers, data pointers as they are.
class Saver : public BattleStateWalker<Saver> {
 public:
  static constexpr bool kNamesFields = false;
  template <class T>
  void Value(T& field) {
    AppendBytes(&out, field);
  }
  template <class P>
  void Link(P*&, int32_t index, P* (*)(int32_t)) {
    AppendBytes(&out, index);
  }
  template <class P>
  void Data(P*& field) {
    AppendBytes(&out, field);
  }
  BattleSnapshot out;
};

// Reads a snapshot back in walk order; every read is checked against the snapshot's end.
class SnapshotCursor {
 public:
  explicit SnapshotCursor(const BattleSnapshot& s) : s_(s) {}
  template <class T>
  bool Read(T* value) {
    if (s_.size() - at_ < sizeof(T)) return false;
    std::memcpy(value, s_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return true;
  }

 private:
  const BattleSnapshot& s_;
  size_t at_ = 0;
};

class Restorer : public BattleStateWalker<Restorer> {
 public:
  static constexpr bool kNamesFields = false;
  explicit Restorer(const BattleSnapshot& s) : in_(s) {}
  template <class T>
  void Value(T& field) {
    ok &= in_.Read(&field);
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
  template <class T>
  void Value(T&) {
    T x{}, y{};
    Compare(x, y);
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
  template <class T>
  void Value(T&) {
    size += sizeof(T);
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
  Saver s;
  s.out.reserve(BattleStateSize());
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
