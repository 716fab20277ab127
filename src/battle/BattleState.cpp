// The battle state's hash, snapshot and difference, all walking VisitBattleState.
//
// Each call of the state list (a global, a record, an array of records) is one part. A
// snapshot holds every part's bytes where they lie in memory, one part after the other: its
// fields with the padding among them (not a member its list leaves out), the links turned
// into pool numbers. Where the fields, links and padding of a record lie is found once per
// record type by walking its field list (RecordLayout), so that a pool of a thousand records
// costs one copy and a fix-up of its links, not a visit of every field. The hash reads the
// state in place (StateHash, in vector lanes), with every byte that is no number (padding,
// pointers) masked out as it is read, and takes the pointers in a stream of their own: the
// links as pool numbers, worked out from their addresses, and loaded data as present or not.
#include "battle/BattleState.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace {

// ---- record layouts ----

// The pools a link can point into, then loaded data.
enum class PointerKind : uint8_t { kObject, kChara, kDataSet, kData };
constexpr size_t kLinkKinds = 3;

struct PointerSlot {
  uint32_t offset;
  PointerKind kind;
};

struct ByteRun {
  uint32_t offset;
  uint32_t size;
};

// Where a record's fields lie: a mask tape for the hash that keeps the bytes holding
// numbers (0 over padding and pointers); the pointers by kind; and the runs of bytes
// a snapshot copies: the fields with the padding between them, but never a member the field
// list leaves out (a loaded script's text, say). A record of numbers only, without padding,
// is dense: its bytes are its fields.
struct RecordLayout {
  // The masks of the words of records laid end to end: they repeat every `mask_period`
  // words (the record's size, or where that is no multiple of 8 the least common multiple
  // with 8, in words).
  std::vector<uint64_t> mask_tape;
  size_t mask_period = 1;
  // The offsets of the pointers into each pool, which snapshots renumber, in walk order
  // within each kind; a loop over one kind needs no look at the kind per link.
  std::array<std::vector<uint32_t>, kLinkKinds> links;
  size_t link_count = 0;
  std::vector<uint32_t> data;  // the offsets of the pointers into loaded data, kept as they are
  std::vector<ByteRun> copy_runs;
  bool dense = false;
  bool copied_whole = false;  // one copy run over the whole record
};

// What the hash takes for a record's pointers, in words: one per 64 data pointers and one
// per link.
constexpr size_t kMaxPointerWords = 256;

size_t PointerWordCount(const RecordLayout& layout) { return (layout.data.size() + 63) / 64 + layout.link_count; }

// Calls f(kind, offsets) for each pool kind in order, the kind a std::integral_constant.
template <class F>
void ForEachLinkKind(const RecordLayout& layout, F f) {
  f(std::integral_constant<PointerKind, PointerKind::kObject>{}, layout.links[0]);
  f(std::integral_constant<PointerKind, PointerKind::kChara>{}, layout.links[1]);
  f(std::integral_constant<PointerKind, PointerKind::kDataSet>{}, layout.links[2]);
}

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
  layout.mask_period = std::lcm(size, size_t{8}) / 8;
  layout.mask_tape.assign(StateHash::TapeSize(layout.mask_period), 0);
  for (size_t i = 0; i < 8 * layout.mask_tape.size(); ++i) {
    if (kind_[i % size] == kNumber) layout.mask_tape[i / 8] |= uint64_t{0xFF} << (8 * (i % 8));
  }
  for (const PointerSlot& slot : pointers_) {
    if (slot.kind == PointerKind::kData) {
      layout.data.push_back(slot.offset);
    } else {
      layout.links[static_cast<size_t>(slot.kind)].push_back(slot.offset);
      ++layout.link_count;
    }
  }
  if (PointerWordCount(layout) > kMaxPointerWords) {
    throw std::logic_error("a battle state record holds more pointers than its hash takes");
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

// The i for which `p` is the member of pool[i] whose first is `first_member`, or -1: worked
// out from the address in place, as a walk turns tens of thousands of links into numbers.
// Only a pointer at that member of a record of the pool is taken for one.
template <class Record, size_t N, class Member>
int64_t NumberInPool(const std::array<Record, N>& pool, const Member* first_member, const void* p) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(first_member);
  if (at >= pool.size() * sizeof(Record) || at % sizeof(Record) != 0) return -1;
  return static_cast<int64_t>(at / sizeof(Record));
}

// A link's pool number, -1 for none: ObjectLinkIndex's, CharaLinkIndex's and
// DataSetLinkIndex's numbers, worked out inline.
template <PointerKind kKind>
int64_t LinkIndex(const void* p) {
  if (!p) return -1;
  if constexpr (kKind == PointerKind::kObject) {
    const int64_t chara = NumberInPool(BattleCharas, &BattleCharas[0].object, p);
    if (chara >= 0) return chara;
    const int64_t effect = NumberInPool(BattleEffects, &BattleEffects[0].object, p);
    return effect >= 0 ? kObjectLinkEffectBase + effect : -1;
  } else if constexpr (kKind == PointerKind::kChara) {
    return NumberInPool(BattleCharas, &BattleCharas[0], p);
  } else {
    static_assert(kKind == PointerKind::kDataSet, "a link points into one of the pools");
    return NumberInPool(CharaDataSets, &CharaDataSets[0], p);
  }
}

// The record a pool number names, null for none: the inverse of LinkIndex.
template <PointerKind kKind>
void* LinkTarget(int64_t index) {
  const auto in = [index](int64_t first, size_t count) {
    return index >= first && index - first < static_cast<int64_t>(count);
  };
  if constexpr (kKind == PointerKind::kObject) {
    if (in(0, BattleCharas.size())) return &BattleCharas[static_cast<size_t>(index)].object;
    if (in(kObjectLinkEffectBase, BattleEffects.size())) {
      return &BattleEffects[static_cast<size_t>(index - kObjectLinkEffectBase)].object;
    }
    return nullptr;
  } else if constexpr (kKind == PointerKind::kChara) {
    return in(0, BattleCharas.size()) ? &BattleCharas[static_cast<size_t>(index)] : nullptr;
  } else {
    static_assert(kKind == PointerKind::kDataSet, "a link points into one of the pools");
    return in(0, CharaDataSets.size()) ? &CharaDataSets[static_cast<size_t>(index)] : nullptr;
  }
}

// What the hash takes for a pointer: a link's pool number, or whether loaded data is there.
template <PointerKind kKind>
uint64_t PointerWord(const void* p) {
  if constexpr (kKind == PointerKind::kData) {
    return p != nullptr ? 1 : 0;
  } else {
    return static_cast<uint64_t>(LinkIndex<kKind>(p));
  }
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

// ---- the hash ----

// Two streams: the number words of every part in order, and the words for every part's
// pointers in order (the presence bits of data pointers, the pool numbers of links). Apart,
// each stream reads its bytes in long runs: a pool's numbers are one masked run over its
// records, while the pointer words of a batch of records are gathered when the batch is
// still in the first-level cache.
struct StateHashes {
  StateHash numbers;
  StateHash pointers;
};

// A record's pointer words into `out`: whether each data pointer is set (a bit each, 64 to
// a word), then the pool numbers of its links kind by kind (all ones for none).
size_t PointerWords(const RecordLayout& layout, const unsigned char* record, uint64_t* out) {
  size_t n = 0;
  uint64_t present = 0;
  for (size_t j = 0; j < layout.data.size(); ++j) {
    present |= uint64_t{PointerAt(record + layout.data[j]) != nullptr} << (j % 64);
    if (j % 64 == 63 || j + 1 == layout.data.size()) {
      out[n++] = present;
      present = 0;
    }
  }
  ForEachLinkKind(layout, [record, out, &n](auto kind, const std::vector<uint32_t>& offsets) {
    for (const uint32_t at : offsets) out[n++] = PointerWord<decltype(kind)::value>(PointerAt(record + at));
  });
  return n;
}

// `count` records laid out `stride` apart.
void HashRecords(StateHashes& h, const RecordLayout& layout, const unsigned char* first, size_t count, size_t stride) {
  if (layout.dense) {
    h.numbers.Bytes(first, count * stride);
    return;
  }
  const size_t per_record = PointerWordCount(layout);
  if (per_record == 0) {
    h.numbers.Bytes(first, count * stride, layout.mask_tape.data(), layout.mask_period);
    return;
  }
  // A record with pointers is 8-aligned, so each batch starts its tape at the start.
  constexpr size_t kBatchBytes = 16 * 1024;
  const size_t batch = std::max<size_t>(1, kBatchBytes / stride);
  std::array<uint64_t, 4 * kMaxPointerWords> words;
  size_t n = 0;
  for (size_t begin = 0; begin < count; begin += batch) {
    const size_t end = std::min(count, begin + batch);
    h.numbers.Bytes(first + begin * stride, (end - begin) * stride, layout.mask_tape.data(), layout.mask_period);
    for (size_t i = begin; i < end; ++i) {
      if (n + per_record > words.size()) {
        h.pointers.Words(words.data(), n);
        n = 0;
      }
      n += PointerWords(layout, first + i * stride, words.data() + n);
    }
  }
  h.pointers.Words(words.data(), n);
}

template <bool kData, class T>
void HashPart(StateHashes& h, T& field) {
  if constexpr (std::is_arithmetic_v<T> || IsNumberArray<T>::value) {
    h.numbers.Bytes(BytesOf(field), sizeof field);
  } else if constexpr (IsStdArray<T>::value) {
    using E = typename T::value_type;
    if constexpr (IsRecord<E>) {
      HashRecords(h, LayoutOf(field[0]), BytesOf(field), field.size(), sizeof(E));
    } else {
      for (E& e : field) HashPart<kData>(h, e);
    }
  } else if constexpr (std::is_pointer_v<T>) {
    if constexpr (kData) {
      h.pointers.Word(PointerWord<PointerKind::kData>(field));
    } else {
      h.pointers.Word(PointerWord<LinkKind<std::remove_cv_t<std::remove_pointer_t<T>>>()>(field));
    }
  } else {
    HashRecords(h, LayoutOf(field), BytesOf(field), 1, sizeof(T));
  }
}

// ---- the snapshot ----

// A link: on save, the live pointer becomes a pool number in the snapshot; on restore, the
// number becomes the live pointer.
enum class Move { kSave, kRestore };

template <Move kMove>
using ImageBytes = std::conditional_t<kMove == Move::kSave, unsigned char*, const unsigned char*>;

template <Move kMove, PointerKind kKind>
void MoveLink(ImageBytes<kMove> image, unsigned char* live) {
  if constexpr (kMove == Move::kSave) {
    const int64_t index = LinkIndex<kKind>(PointerAt(live));
    std::memcpy(image, &index, sizeof index);
  } else {
    int64_t index;
    std::memcpy(&index, image, sizeof index);
    void* target = LinkTarget<kKind>(index);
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

// `count` records `stride` apart: their copy runs, then their links. The records go in
// batches that stay in the first-level cache between the copy and the links.
template <Move kMove>
void MoveRecords(const RecordLayout& layout, ImageBytes<kMove> image, unsigned char* live, size_t count, size_t stride) {
  constexpr size_t kBatchBytes = 16 * 1024;
  const size_t batch = std::max<size_t>(1, kBatchBytes / stride);
  for (size_t begin = 0; begin < count; begin += batch) {
    const size_t end = std::min(count, begin + batch);
    if (layout.copied_whole) {
      CopyBytes<kMove>(image + begin * stride, live + begin * stride, (end - begin) * stride);
    } else {
      for (size_t i = begin; i < end; ++i) {
        for (const ByteRun& run : layout.copy_runs) {
          CopyBytes<kMove>(image + i * stride + run.offset, live + i * stride + run.offset, run.size);
        }
      }
    }
    ForEachLinkKind(layout, [&](auto kind, const std::vector<uint32_t>& offsets) {
      for (size_t i = begin; i < end; ++i) {
        for (const uint32_t at : offsets) MoveLink<kMove, decltype(kind)::value>(image + i * stride + at, live + i * stride + at);
      }
    });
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
    MoveLink<kMove, LinkKind<std::remove_cv_t<std::remove_pointer_t<T>>>()>(image, BytesOf(field));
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
  return static_cast<int32_t>(LinkIndex<PointerKind::kDataSet>(set));
}

CharaDataSet* DataSetFromLinkIndex(int32_t index) {
  return static_cast<CharaDataSet*>(LinkTarget<PointerKind::kDataSet>(index));
}

uint64_t HashBattleState() { return HashBattleStateOn(StateHash::BestPath()); }

uint64_t HashBattleStateOn(StateHash::Path path) {
  StateHashes h{StateHash(path), StateHash(path)};
  ForEachChunk([&h](const char*, auto& field, auto is_data) { HashPart<decltype(is_data)::value>(h, field); });
  return StateHash::Avalanche(h.pointers.FoldInto(h.numbers.FoldInto(0)));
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
