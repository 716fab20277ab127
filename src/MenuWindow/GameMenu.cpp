// The page-based menu framework: elements, pages, the manager and the lookups.
#include "MenuWindow/GameMenu.h"

#include "media/SysFont.h"

namespace {

// Building a std::string from a null pointer is undefined, so null labels and keys become empty
// strings.
const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

// ---- elements ----

CGameMenu_Element::CGameMenu_Element(const char* label_text, const char* key_text, int32_t element_kind)
    : kind(element_kind), label(OrEmpty(label_text)), key(OrEmpty(key_text)) {}

// Reads the flag UpdateMenuSetElements last wrote, so a cursor changed elsewhere shows only after
// that function has run again.
void CGameMenu_Element::Draw(int x, int y) {
  DrawFontText(x, 14, y, label.c_str(), 255, highlighted ? 255 : 128, 2, &SysFonts[0], 24, 11, 1);
}

float CGameMenu_Element::GetBrightness() { return brightness; }
void CGameMenu_Element::SetBrightness(float b) { brightness = b; }
// The base class answers as an element without values. Pages can therefore call StepValue or
// GetValueCode on whatever the cursor points at without checking its kind.
const char* CGameMenu_Element::GetValueLabel(int32_t) { return nullptr; }
std::string CGameMenu_Element::GetValueKey(int32_t) { return {}; }
int32_t CGameMenu_Element::GetValueCode(int32_t) { return 0; }
int32_t CGameMenu_Element::StepValue(int32_t) { return 0; }
int32_t CGameMenu_Element::GetValueOffsetX() { return 0; }
void CGameMenu_Element::SetValueIndex(int32_t) {}
int32_t CGameMenu_Element::GetValueIndex() { return -1; }
int32_t CGameMenu_Element::GetValueCount() { return 0; }
void CGameMenu_Element::SetValueLabel(int32_t, const char*) {}
int32_t CGameMenu_Element::GetRowHeight() { return row_height; }
void CGameMenu_Element::SetRowHeight(int32_t h) { row_height = h; }
int32_t CGameMenu_Element::IsSpacer() { return 0; }
std::string CGameMenu_Element::GetFolderKey() { return {}; }

CGameMenu_NormalElement::CGameMenu_NormalElement(const char* l, const char* k)
    : CGameMenu_Element(l, k, kMenuElementNormal) {
  selectable = 1;
}

CGameMenu_SpaceElement::CGameMenu_SpaceElement(int32_t height) : CGameMenu_Element("", "", kMenuElementSpace) {
  // The cursor search in CGameMenuSet::Input passes over elements with selectable 0.
  selectable = 0;
  if (height != 0) row_height = height;
}
// Nothing is drawn, but CGameMenuSet::Draw still moves down one row_step for this element, which
// leaves the gap.
void CGameMenu_SpaceElement::Draw(int, int) {}
int32_t CGameMenu_SpaceElement::IsSpacer() { return 1; }

// target is the key of the page that CGameMenuSet::Decide passes to OpenSet; it is separate from
// the element's own key.
CGameMenu_FolderElement::CGameMenu_FolderElement(const char* l, const char* k, const char* t)
    : CGameMenu_Element(l, k, kMenuElementFolder), target(OrEmpty(t)) {
  selectable = 1;
}
std::string CGameMenu_FolderElement::GetFolderKey() { return target; }

CGameMenu_ExitElement::CGameMenu_ExitElement(const char* l, const char* k) : CGameMenu_Element(l, k, kMenuElementExit) {
  selectable = 1;
}

// The kind stays kMenuElementNormal, so deciding on a select element goes through the page's
// deciding_keys like a plain one.
CGameMenu_SelectElement::CGameMenu_SelectElement(const char* l, const char* k, int32_t offset)
    : CGameMenu_Element(l, k, kMenuElementNormal), value_offset_x(offset) {
  selectable = 1;
}

// The one range check behind the label, key, code, index and step methods. The returned pointer
// stays owned by the element.
const GameMenuValue* CGameMenu_SelectElement::ValueAt(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= values.size()) return nullptr;
  return values[static_cast<size_t>(index)].get();
}

// The pointer refers to the value's own string; it goes stale once SetValueLabel changes that
// label or the element is destroyed.
const char* CGameMenu_SelectElement::GetValueLabel(int32_t index) {
  const GameMenuValue* v = ValueAt(index);
  return v ? v->label.c_str() : nullptr;
}

std::string CGameMenu_SelectElement::GetValueKey(int32_t index) {
  const GameMenuValue* v = ValueAt(index);
  return v ? v->key : std::string();
}

int32_t CGameMenu_SelectElement::GetValueCode(int32_t index) {
  const GameMenuValue* v = ValueAt(index);
  return v ? v->code : 0;
}

// Steps stop at both ends instead of wrapping. With three values and index 2, direction 6 returns
// 0 and changes nothing, while direction 4 moves to 1 and returns 1. Other directions do nothing,
// so a page can pass on its direction unfiltered.
int32_t CGameMenu_SelectElement::StepValue(int32_t direction) {
  // An index left outside the list by SetValueIndex steps nowhere.
  if (!ValueAt(value_index)) return 0;
  const int32_t before = value_index;
  const int32_t last = static_cast<int32_t>(values.size()) - 1;
  if (direction == 6 && value_index < last) ++value_index;
  if (direction == 4 && value_index > 0) --value_index;
  return value_index != before ? 1 : 0;
}

int32_t CGameMenu_SelectElement::GetValueOffsetX() { return value_offset_x; }
// Stored unchecked: with two values, an index of 5 is kept but GetValueIndex reports -1.
void CGameMenu_SelectElement::SetValueIndex(int32_t index) { value_index = index; }
int32_t CGameMenu_SelectElement::GetValueIndex() { return ValueAt(value_index) ? value_index : -1; }
int32_t CGameMenu_SelectElement::GetValueCount() { return static_cast<int32_t>(values.size()); }

void CGameMenu_SelectElement::SetValueLabel(int32_t index, const char* text) {
  if (index >= 0 && static_cast<size_t>(index) < values.size()) values[static_cast<size_t>(index)]->label = OrEmpty(text);
}

// The value ends up in a unique_ptr, so it must come from new and must not be deleted by the
// caller. Null is dropped, which lets ValueAt's users rely on an in-range entry.
void CGameMenu_SelectElement::AddValue(GameMenuValue* value) {
  if (value) values.emplace_back(value);
}

// ---- pages ----

CGameMenuSet::CGameMenuSet(const char* k, CGameMenuManager* manager) : owner(manager), key(OrEmpty(k)) {}

// The cursor is left alone, so a page opened again starts on the row where it was left. Overrides
// can use the argument to tell entering from returning.
void CGameMenuSet::Reset(int32_t) { request = kMenuRequestNone; }

void CGameMenuSet::AddElement(CGameMenu_Element* element) {
  if (element) elements.emplace_back(element);
}

// Order matters here: the cursor moves first, then highlights and the owner's key are refreshed,
// and only then does the element under the cursor get the step or the decision. A page that is not
// current only updates its flags and counters. An empty page returns before anything, so it cannot
// raise a back request either.
int32_t CGameMenuSet::Input(int32_t direction, int32_t action) {
  if (elements.empty()) return 0;
  const int32_t count = static_cast<int32_t>(elements.size());
  int32_t moved = 0;
  if (is_current && (direction == 8 || direction == 2)) {
    previous_cursor = cursor;
    int32_t c = cursor;
    for (int32_t steps = 1;; ++steps) {
      // Wraps at both ends. With three elements, the cursor on 0 and a space at 2, direction 8
      // tries 2, passes over it and stops at 1.
      c = direction == 8 ? (c <= 0 ? count - 1 : c - 1) : (c >= count - 1 ? 0 : c + 1);
      if (elements[static_cast<size_t>(c)]->selectable) break;
      // Bounds the search. If the starting row is the only selectable one, it is found again after
      // count steps and moved stays 0; going further means no row qualifies.
      if (steps > count) {
        c = previous_cursor;  // nothing on the page can be selected
        break;
      }
    }
    cursor = c;
    moved = cursor != previous_cursor ? 1 : 0;
  }
  UpdateMenuSetElements(this, 1);
  if (!is_current) {
    ++frames_not_current;
    frames_current = 0;
    return moved;
  }
  if (cursor >= 0 && cursor < count) {
    CGameMenu_Element* e = elements[static_cast<size_t>(cursor)].get();
    // The result is dropped: the return value of Input reports cursor moves, not value changes.
    e->StepValue(direction);
    if (action == kMenuActionDecide) Decide(e);
  }
  // Only a note for the manager, which reads request right after this call and knows whether there
  // is a parent page to return to.
  if (action == kMenuActionBack) request = kMenuRequestBack;
  if (action == kMenuActionCancel) request = kMenuRequestCancel;
  ++frames_current;
  frames_not_current = 0;
  return moved;
}

int32_t CGameMenuSet::Decide(CGameMenu_Element* element) {
  if (!element) return 0;
  switch (element->kind) {
    case kMenuElementExit:
      request = kMenuRequestBack;
      return 0;
    case kMenuElementFolder:
      // The result is 1 even if no page has that key, in which case OpenSet changes nothing.
      if (owner) owner->OpenSet(element->GetFolderKey().c_str(), 1);
      return 1;
    case kMenuElementNormal: {
      int32_t matched = 0;
      // Only keys registered through AddMenuKey count as decisions; other normal elements return
      // 0. The owner's decided flag lasts until the manager's next Input clears it, so it has to
      // be read before then.
      for (const std::string& k : deciding_keys) {
        if (k != element->key) continue;
        if (owner) {
          owner->key = k;
          owner->decided = 1;
        }
        matched = 1;
      }
      return matched;
    }
    default:
      return 0;
  }
}

void CGameMenuSet::Draw() {
  if (!owner) return;
  // centre_y is the top of the first row; later rows follow downwards at row_step, whatever an
  // element's own row_height is.
  int y = owner->centre_y;
  for (auto& e : elements) {
    e->Draw(owner->x, y);
    y += owner->row_step;
  }
}

// The loop runs on after a hit, so with duplicate keys the last one wins, whereas FindMenuElement
// returns the first. Highlight flags are not touched; UpdateMenuSetElements brings them in line.
void CGameMenuSet::SelectByKey(const char* k) {
  if (!owner || !k) return;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (elements[i]->key != k) continue;
    cursor = static_cast<int32_t>(i);
    owner->key = elements[i]->key;
  }
}

void AddMenuKey(const char* key, CGameMenuSet* page) {
  if (page && key) page->deciding_keys.emplace_back(key);
}

void UpdateMenuSetElements(CGameMenuSet* page, int32_t counting) {
  if (!page) return;
  for (size_t i = 0; i < page->elements.size(); ++i) {
    CGameMenu_Element* e = page->elements[i].get();
    e->highlighted = static_cast<int32_t>(i) == page->cursor ? 1 : 0;
    if (!counting) continue;
    if (e->highlighted) {
      ++e->frames_highlighted;
      e->frames_not_highlighted = 0;
      // The manager's key follows the highlighted row even without a decision, so only decided
      // tells whether the key was chosen.
      if (page->is_current && page->owner) page->owner->key = e->key;
    } else {
      ++e->frames_not_highlighted;
      e->frames_highlighted = 0;
    }
  }
}

// ---- the manager ----

void CGameMenuManager::ReleaseSets() { sets.clear(); }

void CGameMenuManager::AddSet(CGameMenuSet* page) {
  if (page) sets.emplace_back(page);
}

int32_t CGameMenuManager::Input(int32_t direction, int32_t action) {
  // Once finished is set, input is ignored, and decided and opened keep their last values.
  if (finished != kMenuRunning || sets.empty()) return 0;
  decided = 0;
  opened = 0;
  // The flags are fixed before any page sees the input. If page 0 opens page 1 on a decide, page 1
  // still has is_current 0 in this pass, so the same press does not act there too.
  for (size_t i = 0; i < sets.size(); ++i) sets[i]->is_current = static_cast<int32_t>(i) == current_set ? 1 : 0;
  int32_t result = 0;
  // By index: a page's input may open another page, never add or remove one.
  for (size_t i = 0; i < sets.size(); ++i) {
    CGameMenuSet* page = sets[i].get();
    const int32_t r = page->Input(direction, action);
    if (page->request != kMenuRequestNone) {
      // Back and cancel differ only on a root page, where they set different end codes; with a
      // parent, both return to it.
      if (page->parent_key.empty()) {
        finished = page->request == kMenuRequestCancel ? kMenuEndedByCancel : kMenuEndedByBack;
      } else {
        OpenSet(page->parent_key.c_str(), -1);
      }
      // OpenSet resets the page it opens, not this one. A request left standing would be carried
      // out again on the next Input.
      page->request = kMenuRequestNone;
    }
    if (r != 0) result = r;
  }
  return result;
}

void CGameMenuManager::SetCurrentSet(int32_t index) { current_set = index; }

// An unknown key leaves the current page, previous_set and opened as they were.
void CGameMenuManager::OpenSet(const char* k, int32_t how) {
  const int32_t index = FindMenuSetIndex(this, k);
  if (index < 0) return;
  previous_set = current_set;
  SetCurrentSet(index);
  // SetCurrentSet is virtual and stores without checking, so the bounds are tested on current_set
  // itself rather than on the index found above.
  if (current_set >= 0 && static_cast<size_t>(current_set) < sets.size()) sets[static_cast<size_t>(current_set)]->Reset(how);
  opened = 1;
}

// ---- lookups ----

int32_t GetMenuSetCount(const CGameMenuManager* menu) { return menu ? static_cast<int32_t>(menu->sets.size()) : 0; }

CGameMenu_Element* GetMenuElement(const CGameMenuManager* menu, int32_t page, int32_t element) {
  if (!menu || page < 0 || static_cast<size_t>(page) >= menu->sets.size()) return nullptr;
  const CGameMenuSet& s = *menu->sets[static_cast<size_t>(page)];
  if (element < 0 || static_cast<size_t>(element) >= s.elements.size()) return nullptr;
  return s.elements[static_cast<size_t>(element)].get();
}

// The first page with the key wins, so a second page under the same key cannot be opened through
// OpenSet.
int32_t FindMenuSetIndex(const CGameMenuManager* menu, const char* key) {
  if (!menu || !key) return -1;
  for (size_t i = 0; i < menu->sets.size(); ++i) {
    if (menu->sets[i]->key == key) return static_cast<int32_t>(i);
  }
  return -1;
}

CGameMenu_Element* FindMenuElement(const CGameMenuSet* page, const char* key) {
  if (!page || !key) return nullptr;
  for (const auto& e : page->elements) {
    if (e->key == key) return e.get();
  }
  return nullptr;
}

namespace {

// The first value that matches becomes current; no match changes nothing.
template <typename Match>
void SelectFirstValue(CGameMenu_Element* e, Match match) {
  // A failed FindMenuElement arrives here as null, so the setters below do nothing for an unknown
  // key. Elements without values have a count of 0 and skip the loop.
  if (!e) return;
  const int32_t n = e->GetValueCount();
  for (int32_t i = 0; i < n; ++i) {
    if (match(e, i)) {
      e->SetValueIndex(i);
      return;
    }
  }
}

}  // namespace

void SetMenuValueByCode(CGameMenuSet* page, const char* key, int32_t code) {
  SelectFirstValue(FindMenuElement(page, key), [code](CGameMenu_Element* e, int32_t i) { return e->GetValueCode(i) == code; });
}

// Compares value keys, not labels, so changing the shown text with SetValueLabel does not affect
// the match.
void SelectResolutionValue(CGameMenuSet* page, const char* text) {
  if (!text) return;
  SelectFirstValue(FindMenuElement(page, "Resolution"),
                   [text](CGameMenu_Element* e, int32_t i) { return e->GetValueKey(i) == text; });
}

int32_t GetMenuValueCode(CGameMenuSet* page, const char* key) {
  CGameMenu_Element* e = FindMenuElement(page, key);
  // 0 can mean a missing element, one without a valid value (index -1 yields code 0), or a current
  // value whose code is 0.
  return e ? e->GetValueCode(e->GetValueIndex()) : 0;
}
