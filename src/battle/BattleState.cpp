// The battle state's hash, snapshot and difference, all walking VisitBattleState.
//
// Each call of the state list (a global, a record, an array of records) is one part. A
// snapshot holds every part's bytes where they lie in memory, one part after the other: its
// fields with the padding among them (not a member its list leaves out), the links turned
// into pool numbers. Where the fields, links and padding of a record lie is found once per
// record type by walking its field list (RecordLayout), so that a pool of a thousand records
// costs one copy and a fix-up of its links, not a visit of every field. The hash reads the
// state in place, 8 bytes at a time, with every byte that is no number (padding, pointers)
// masked out and the pointers added as pool numbers or, for loaded data, as present or not.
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
  std::vector<PointerSlot> links;  // the pointers into the pools, which snapshots renumber
  std::vector<PointerSlot> data;   // the pointers into loaded data, kept as they are
  std::vector<ByteRun> copy_runs;
  bool dense = false;
  bool copied_whole = false;  // one copy run over the whole record
};

// What the hash takes for a record's pointers, in words: one per 64 data pointers and one
// per link.
constexpr size_t kMaxPointerWords = 256;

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
  for (const PointerSlot& slot : pointers_) {
    (slot.kind == PointerKind::kData ? layout.data : layout.links).push_back(slot);
  }
  if ((layout.data.size() + 63) / 64 + layout.links.size() > kMaxPointerWords) {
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

// What the hash takes for a pointer: a link's pool number, or whether loaded data is there.
uint64_t PointerWord(PointerKind kind, const void* p) {
  if (kind == PointerKind::kData) return p != nullptr ? 1 : 0;
  return static_cast<uint64_t>(LinkIndex(kind, p));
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

// Eight independent lanes over the words in order, folded and mixed at the end; not for
// security, only to tell two states apart. The rotation brings every bit of a word into the
// low half before the multiply spreads it upward; eight chains of multiplies in flight make
// the hash run at the machine's multiply rate rather than its multiply latency.
class StateHash {
 public:
  // All the bytes; the last word zero-filled.
  void Bytes(const unsigned char* p, size_t n) {
    Records(p, 1, n, nullptr, [](const unsigned char*, uint64_t*) { return size_t{0}; });
  }
  void Word(uint64_t w) { lanes_[0] = Mix(lanes_[0], w); }
  // `count` records `stride` apart: each by its words with `mask` (one word per 8 bytes; null
  // for none) applied, then by the words extra(record, out) writes for it (at most
  // kMaxPointerWords) and counts.
  template <class Extra>
  void Records(const unsigned char* first, size_t count, size_t stride, const uint64_t* mask, Extra extra) {
    // Plain variables, so that the compiler keeps them in registers and does not turn the
    // rotations and multiplies into slower vector sequences.
    uint64_t l0 = lanes_[0], l1 = lanes_[1], l2 = lanes_[2], l3 = lanes_[3];
    uint64_t l4 = lanes_[4], l5 = lanes_[5], l6 = lanes_[6], l7 = lanes_[7];
    auto mix = [&](auto word, size_t words) {
      size_t k = 0;
      for (; k + 8 <= words; k += 8) {
        l0 = Mix(l0, word(k));
        l1 = Mix(l1, word(k + 1));
        l2 = Mix(l2, word(k + 2));
        l3 = Mix(l3, word(k + 3));
        l4 = Mix(l4, word(k + 4));
        l5 = Mix(l5, word(k + 5));
        l6 = Mix(l6, word(k + 6));
        l7 = Mix(l7, word(k + 7));
      }
      switch (words - k) {
        case 7: l6 = Mix(l6, word(k + 6)); [[fallthrough]];
        case 6: l5 = Mix(l5, word(k + 5)); [[fallthrough]];
        case 5: l4 = Mix(l4, word(k + 4)); [[fallthrough]];
        case 4: l3 = Mix(l3, word(k + 3)); [[fallthrough]];
        case 3: l2 = Mix(l2, word(k + 2)); [[fallthrough]];
        case 2: l1 = Mix(l1, word(k + 1)); [[fallthrough]];
        case 1: l0 = Mix(l0, word(k)); [[fallthrough]];
        default: break;
      }
    };
    const size_t words = stride / 8;
    std::array<uint64_t, kMaxPointerWords> extra_words;
    for (size_t i = 0; i < count; ++i) {
      const unsigned char* p = first + i * stride;
      if (mask) {
        mix([p, mask](size_t k) { return Load(p + 8 * k) & mask[k]; }, words);
      } else {
        mix([p](size_t k) { return Load(p + 8 * k); }, words);
      }
      if (stride % 8 != 0) {
        uint64_t last = 0;
        std::memcpy(&last, p + 8 * words, stride % 8);
        l7 = Mix(l7, mask ? last & mask[words] : last);
      }
      const size_t n = extra(p, extra_words.data());
      mix([&extra_words](size_t k) { return extra_words[k]; }, n);
    }
    lanes_ = {l0, l1, l2, l3, l4, l5, l6, l7};
  }
  uint64_t Finish() const {
    uint64_t h = lanes_[0];
    for (size_t i = 1; i < lanes_.size(); ++i) h = Mix(h, lanes_[i]);
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return h;
  }

 private:
  static constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  static uint64_t Mix(uint64_t lane, uint64_t w) { return std::rotl(lane ^ w, 29) * kMultiplier; }
  static uint64_t Load(const unsigned char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  std::array<uint64_t, 8> lanes_ = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                                    0x082EFA98EC4E6C89ull, 0x452821E638D01377ull, 0xBE5466CF34E90C6Cull,
                                    0xC0AC29B7C97C50DDull, 0x3F84D5B5B5470917ull};
};

// `count` records laid out `stride` apart, each by its number bytes, then whether each of its
// data pointers is set (a bit each) and the pool numbers of its links.
void HashRecords(StateHash& h, const RecordLayout& layout, const unsigned char* first, size_t count, size_t stride) {
  if (layout.dense) {
    h.Bytes(first, count * stride);
    return;
  }
  h.Records(first, count, stride, layout.number_mask.data(), [&layout](const unsigned char* record, uint64_t* out) {
    size_t n = 0;
    uint64_t present = 0;
    for (size_t j = 0; j < layout.data.size(); ++j) {
      present |= uint64_t{PointerAt(record + layout.data[j].offset) != nullptr} << (j % 64);
      if (j % 64 == 63 || j + 1 == layout.data.size()) {
        out[n++] = present;
        present = 0;
      }
    }
    for (const PointerSlot& slot : layout.links) {
      const void* p = PointerAt(record + slot.offset);
      out[n++] = p ? static_cast<uint64_t>(LinkIndex(slot.kind, p)) : ~uint64_t{0};
    }
    return n;
  });
}

template <bool kData, class T>
void HashPart(StateHash& h, T& field) {
  if constexpr (std::is_arithmetic_v<T> || IsNumberArray<T>::value) {
    h.Bytes(BytesOf(field), sizeof field);
  } else if constexpr (IsStdArray<T>::value) {
    using E = typename T::value_type;
    if constexpr (IsRecord<E>) {
      HashRecords(h, LayoutOf(field[0]), BytesOf(field), field.size(), sizeof(E));
    } else {
      for (E& e : field) HashPart<kData>(h, e);
    }
  } else if constexpr (std::is_pointer_v<T>) {
    if constexpr (kData) {
      h.Word(PointerWord(PointerKind::kData, field));
    } else {
      h.Word(PointerWord(LinkKind<std::remove_cv_t<std::remove_pointer_t<T>>>(), field));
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
    for (size_t i = begin; i < end; ++i) {
      for (const PointerSlot& slot : layout.links) {
        MoveLink<kMove>(slot.kind, image + i * stride + slot.offset, live + i * stride + slot.offset);
      }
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
  StateHash h;
  ForEachChunk([&h](const char*, auto& field, auto is_data) { HashPart<decltype(is_data)::value>(h, field); });
  return h.Finish();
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
