// The battle state's hash, snapshot and difference, all walking VisitBattleState.
//
// Each call of the state list (a global, a record, an array of records) is one chunk. A
// snapshot holds every chunk's bytes as they lie in memory, one after the other, with the
// links in them turned into pool numbers; saving and restoring are whole-chunk copies plus
// the links. Where the links and the number bytes of a record lie is found once per record
// type by walking its field list (RecordLayout), so a pool of a thousand records costs a copy
// and a short fix-up per record, not a visit of every field. The hash reads the state in
// place, 8 bytes at a time, with every byte that is no number (padding, pointers) masked out
// and the pointers added as pool numbers or, for loaded data, as present or not.
#include "battle/BattleState.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace {

// ---- record layouts ----

enum class PointerKind : uint8_t { kObject, kChara, kDataSet, kData };

struct PointerSlot {
  uint32_t offset;
  PointerKind kind;
};

struct ByteRun {
  uint32_t offset;
  uint32_t size;
};

// Where a record's fields lie: per 8 bytes of the record a mask of the bytes that hold
// numbers (0 over padding and pointers); the pointers in walk order; and the runs of bytes
// a snapshot copies: the fields with the padding between them, but never a member the field
// list leaves out (a loaded script's text, say). A record of numbers only, without padding,
// is dense: its bytes are its fields.
struct RecordLayout {
  std::vector<uint64_t> number_mask;
  std::vector<PointerSlot> pointers;
  std::vector<PointerSlot> links;  // the pointers into the pools, which snapshots renumber
  std::vector<ByteRun> copy_runs;
  bool dense = false;
  bool copied_whole = false;  // one copy run over the whole record
};

template <class T>
constexpr bool IsRecord = !std::is_arithmetic_v<T> && !IsStdArray<T>::value && !std::is_pointer_v<T>;

template <class P>
constexpr PointerKind LinkKind() {
  if constexpr (std::is_same_v<P, BattleObject>) {
    return PointerKind::kObject;
  } else if constexpr (std::is_same_v<P, BattleChara>) {
    return PointerKind::kChara;
  } else {
    static_assert(std::is_same_v<P, CharaDataSet>, "a link points into one of the pools");
    return PointerKind::kDataSet;
  }
}

// Walks one record's field list and marks where each field lies in it.
class LayoutBuilder : public BattleStateWalker<LayoutBuilder> {
 public:
  static constexpr bool kNamesFields = false;
  static constexpr bool kWholeNumberArrays = true;
  LayoutBuilder(const void* record, size_t size, size_t align)
      : base_(static_cast<const unsigned char*>(record)), kind_(size, kUnlisted), align_(size, 1), record_align_(align) {}
  template <class T>
  void BeginRecord(T& record) {
    const size_t at = Offset(&record, 0);
    if (at < align_.size()) align_[at] = std::max(align_[at], alignof(T));
  }
  template <class T>
  void Value(T& field) {
    Mark(&field, sizeof(T), alignof(T), kNumber);
  }
  template <class T>
  void Numbers(T* first, size_t n) {
    Mark(first, sizeof(T) * n, alignof(T), kNumber);
  }
  template <class P>
  void Link(P*& field, int32_t, P* (*)(int32_t)) {
    pointers_.push_back({static_cast<uint32_t>(Mark(&field, sizeof field, alignof(P*), kPointer)), LinkKind<P>()});
  }
  template <class P>
  void Data(P*& field) {
    pointers_.push_back({static_cast<uint32_t>(Mark(&field, sizeof field, alignof(P*), kPointer)), PointerKind::kData});
  }
  RecordLayout Finish() const;

 private:
  enum : uint8_t { kUnlisted, kNumber, kPointer };
  // A field list names the record's own members; anything else is a fault of the list.
  size_t Offset(const void* p, size_t size) const {
    const auto* at = static_cast<const unsigned char*>(p);
    if (at < base_ || at + size > base_ + kind_.size()) {
      throw std::logic_error("a battle state field list names a field outside its record");
    }
    return static_cast<size_t>(at - base_);
  }
  size_t Mark(const void* p, size_t size, size_t align, uint8_t kind) {
    const size_t at = Offset(p, size);
    std::memset(kind_.data() + at, kind, size);
    align_[at] = std::max(align_[at], align);
    return at;
  }
  // Unlisted bytes from `begin` to `end` are padding when they are fewer than the alignment of
  // what follows and end where that is aligned: the compiler's gap, not a member left out.
  bool IsPadding(size_t begin, size_t end) const {
    const size_t next_align = end < align_.size() ? align_[end] : record_align_;
    return end - begin < next_align && end % next_align == 0;
  }
  const unsigned char* base_;
  std::vector<uint8_t> kind_;
  std::vector<size_t> align_;
  size_t record_align_;
  std::vector<PointerSlot> pointers_;
};

RecordLayout LayoutBuilder::Finish() const {
  RecordLayout layout;
  const size_t size = kind_.size();
  layout.number_mask.assign((size + 7) / 8, 0);
  for (size_t i = 0; i < size; ++i) {
    if (kind_[i] == kNumber) layout.number_mask[i / 8] |= uint64_t{0xFF} << (8 * (i % 8));
  }
  layout.pointers = pointers_;
  for (const PointerSlot& slot : pointers_) {
    if (slot.kind != PointerKind::kData) layout.links.push_back(slot);
  }
  layout.dense = pointers_.empty() && std::all_of(kind_.begin(), kind_.end(), [](uint8_t k) { return k == kNumber; });
  // The copy runs: the listed bytes and the padding among them.
  std::vector<bool> copied(size);
  for (size_t at = 0; at < size;) {
    size_t end = at + 1;
    const bool listed = kind_[at] != kUnlisted;
    while (end < size && (kind_[end] != kUnlisted) == listed) ++end;
    if (listed || IsPadding(at, end)) std::fill(copied.begin() + static_cast<ptrdiff_t>(at), copied.begin() + static_cast<ptrdiff_t>(end), true);
    at = end;
  }
  for (size_t at = 0; at < size;) {
    size_t end = at + 1;
    while (end < size && copied[end] == copied[at]) ++end;
    if (copied[at]) layout.copy_runs.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(end - at)});
    at = end;
  }
  layout.copied_whole = layout.copy_runs.size() == 1 && layout.copy_runs[0].offset == 0 && layout.copy_runs[0].size == size;
  return layout;
}

template <class T>
const RecordLayout& LayoutOf(T& record) {
  static const RecordLayout layout = [&record] {
    LayoutBuilder builder(&record, sizeof(T), alignof(T));
    builder("", record);
    return builder.Finish();
  }();
  return layout;
}

const void* PointerAt(const unsigned char* p) {
  const void* pointer;
  std::memcpy(&pointer, p, sizeof pointer);
  return pointer;
}

int64_t LinkIndex(PointerKind kind, const void* p) {
  if (!p) return -1;
  switch (kind) {
    case PointerKind::kObject:
      return ObjectLinkIndex(static_cast<const BattleObject*>(p));
    case PointerKind::kChara:
      return CharaLinkIndex(static_cast<const BattleChara*>(p));
    case PointerKind::kDataSet:
      return DataSetLinkIndex(static_cast<const CharaDataSet*>(p));
    case PointerKind::kData:
      break;
  }
  return -1;
}

void* LinkTarget(PointerKind kind, int64_t index) {
  if (index < 0 || index > INT32_MAX) return nullptr;
  const auto i = static_cast<int32_t>(index);
  switch (kind) {
    case PointerKind::kObject:
      return ObjectFromLinkIndex(i);
    case PointerKind::kChara:
      return CharaFromLinkIndex(i);
    case PointerKind::kDataSet:
      return DataSetFromLinkIndex(i);
    case PointerKind::kData:
      break;
  }
  return nullptr;
}

template <class T>
unsigned char* BytesOf(T& field) {
  return reinterpret_cast<unsigned char*>(&field);
}

// ---- the chunks ----

// Hands every call of the state list to `on_chunk(name, field, is_data)`, is_data a
// std::bool_constant: true for pointers into loaded data.
template <class OnChunk>
class Chunks {
 public:
  explicit Chunks(OnChunk& on_chunk) : on_chunk_(on_chunk) {}
  template <class T>
  void operator()(const char* name, T& field) {
    on_chunk_(name, field, std::false_type{});
  }
  template <class T>
  void Record(const char* name, T& record) {
    on_chunk_(name, record, std::false_type{});
  }
  template <class T>
  void DataRef(const char* name, T& field) {
    on_chunk_(name, field, std::true_type{});
  }

 private:
  OnChunk& on_chunk_;
};

template <class OnChunk>
void ForEachChunk(OnChunk on_chunk) {
  Chunks<OnChunk> chunks(on_chunk);
  VisitBattleState(chunks);
}

// The state does not change shape during a run.
size_t BattleStateSize() {
  static const size_t size = [] {
    size_t total = 0;
    ForEachChunk([&total](const char*, auto& field, auto) { total += sizeof field; });
    return total;
  }();
  return size;
}


// ---- the hash (64-bit FNV-1a over the fields in walk order) ----

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

class FieldHasher : public BattleStateWalker<FieldHasher> {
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

// ---- the snapshot ----

// A link: on save, the live pointer becomes a pool number in the snapshot; on restore, the
// number becomes the live pointer.
enum class Move { kSave, kRestore };

template <Move kMove>
using ImageBytes = std::conditional_t<kMove == Move::kSave, unsigned char*, const unsigned char*>;

template <Move kMove>
void MoveLink(PointerKind kind, ImageBytes<kMove> image, unsigned char* live) {
  if constexpr (kMove == Move::kSave) {
    const int64_t index = LinkIndex(kind, PointerAt(live));
    std::memcpy(image, &index, sizeof index);
  } else {
    int64_t index;
    std::memcpy(&index, image, sizeof index);
    void* target = LinkTarget(kind, index);
    std::memcpy(live, &target, sizeof target);
  }
}
static_assert(sizeof(int64_t) == sizeof(void*), "a pool number takes the place of its pointer");

template <Move kMove>
void CopyBytes(ImageBytes<kMove> image, unsigned char* live, size_t size) {
  if constexpr (kMove == Move::kSave) {
    std::memcpy(image, live, size);
  } else {
    std::memcpy(live, image, size);
  }
}

// `count` records `stride` apart: their copy runs (one copy for the lot where the records
// are copied whole), then their links.
template <Move kMove>
void MoveRecords(const RecordLayout& layout, ImageBytes<kMove> image, unsigned char* live, size_t count, size_t stride) {
  if (layout.copied_whole) {
    CopyBytes<kMove>(image, live, count * stride);
  } else {
    for (size_t i = 0; i < count; ++i) {
      for (const ByteRun& run : layout.copy_runs) {
        CopyBytes<kMove>(image + i * stride + run.offset, live + i * stride + run.offset, run.size);
      }
    }
  }
  if (layout.links.empty()) return;
  for (size_t i = 0; i < count; ++i) {
    for (const PointerSlot& slot : layout.links) {
      MoveLink<kMove>(slot.kind, image + i * stride + slot.offset, live + i * stride + slot.offset);
    }
  }
}

// One part of the state to or from its place in the snapshot.
template <Move kMove, bool kData, class T>
void MoveChunk(ImageBytes<kMove> image, T& field) {
  if constexpr (kData || std::is_arithmetic_v<T> || IsNumberArray<T>::value) {
    CopyBytes<kMove>(image, BytesOf(field), sizeof field);  // numbers and loaded data as they are
  } else if constexpr (IsStdArray<T>::value) {
    using E = typename T::value_type;
    if constexpr (IsRecord<E>) {
      MoveRecords<kMove>(LayoutOf(field[0]), image, BytesOf(field), field.size(), sizeof(E));
    } else {
      for (size_t i = 0; i < field.size(); ++i) MoveChunk<kMove, kData>(image + i * sizeof(E), field[i]);
    }
  } else if constexpr (std::is_pointer_v<T>) {
    MoveLink<kMove>(LinkKind<std::remove_cv_t<std::remove_pointer_t<T>>>(), image, BytesOf(field));
  } else {
    MoveRecords<kMove>(LayoutOf(field), image, BytesOf(field), 1, sizeof(T));
  }
}

// ---- the difference ----

// Walks the state's field list with names and compares each field's bytes in the two
// snapshots, chunk by chunk; a chunk whose bytes are equal in both is passed over whole.
class Comparer : public BattleStateWalker<Comparer> {
 public:
  static constexpr bool kWholeNumberArrays = true;
  Comparer(const BattleSnapshot& a, const BattleSnapshot& b) : a_(a.data()), b_(b.data()) {}
  // The chunk about to be walked: `live` in memory, at `at` in the snapshots.
  template <class T>
  bool Enter(T& live, size_t at) {
    chunk_live_ = BytesOf(live);
    chunk_at_ = at;
    return first.empty() && std::memcmp(a_ + at, b_ + at, sizeof live) != 0;
  }
  template <class T>
  void Value(T& field) {
    Compare(&field, sizeof field);
  }
  template <class T>
  void Numbers(T* values, size_t n) {
    const size_t at = At(values);
    if (!first.empty() || std::memcmp(a_ + at, b_ + at, sizeof(T) * n) == 0) return;
    for (size_t i = 0; i < n; ++i) {
      if (std::memcmp(a_ + at + i * sizeof(T), b_ + at + i * sizeof(T), sizeof(T)) != 0) {
        first = ElementPath(i);
        return;
      }
    }
  }
  template <class P>
  void Link(P*& field, int32_t, P* (*)(int32_t)) {
    Compare(&field, sizeof(int64_t));
  }
  template <class P>
  void Data(P*& field) {
    const size_t at = At(&field);
    if (first.empty() && (PointerAt(a_ + at) == nullptr) != (PointerAt(b_ + at) == nullptr)) first = Path();
  }
  std::string first;

 private:
  size_t At(const void* field) const {
    return chunk_at_ + static_cast<size_t>(static_cast<const unsigned char*>(field) - chunk_live_);
  }
  void Compare(const void* field, size_t size) {
    const size_t at = At(field);
    if (first.empty() && std::memcmp(a_ + at, b_ + at, size) != 0) first = Path();
  }
  const uint8_t* a_;
  const uint8_t* b_;
  const unsigned char* chunk_live_ = nullptr;
  size_t chunk_at_ = 0;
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

uint64_t HashBattleState() {
  FieldHasher h;
  VisitBattleState(h);
  return h.hash;
}

void SaveBattleState(BattleSnapshot* into) {
  into->resize(BattleStateSize());
  unsigned char* image = into->data();
  ForEachChunk([&image](const char*, auto& field, auto is_data) {
    MoveChunk<Move::kSave, decltype(is_data)::value>(image, field);
    image += sizeof field;
  });
}

BattleSnapshot SaveBattleState() {
  BattleSnapshot snapshot;
  SaveBattleState(&snapshot);
  return snapshot;
}

bool RestoreBattleState(const BattleSnapshot& snapshot) {
  if (snapshot.size() != BattleStateSize()) return false;
  // The links are read from the copy, never from the half-restored state.
  const unsigned char* image = snapshot.data();
  ForEachChunk([&image](const char*, auto& field, auto is_data) {
    MoveChunk<Move::kRestore, decltype(is_data)::value>(image, field);
    image += sizeof field;
  });
  return true;
}

std::string FirstStateDifference(const BattleSnapshot& a, const BattleSnapshot& b) {
  if (a.size() != b.size()) return "snapshot size";
  if (a.size() != BattleStateSize()) return "snapshot size";
  if (std::memcmp(a.data(), b.data(), a.size()) == 0) return "";
  Comparer c(a, b);
  size_t at = 0;
  ForEachChunk([&c, &at](const char* name, auto& field, auto is_data) {
    if (c.Enter(field, at)) {
      if constexpr (decltype(is_data)::value) {
        c.DataRef(name, field);
      } else {
        c(name, field);
      }
    }
    at += sizeof field;
  });
  return c.first;
}
