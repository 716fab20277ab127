// The page-based menu framework: a manager owns pages, a page owns a vertical list of
// elements, and one (direction, action) pair per frame moves cursors, steps values, opens
// folders and goes back. Directions are numpad digits (8 up, 2 down, 4 left, 6 right, 0
// none); actions are 1 decide, 2 back, 3 cancel, 0 none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CGameMenuManager;

struct GameMenuValue {
  std::string label;
  std::string key;
  int32_t code = 0;
};

enum : int32_t {
  kMenuElementNormal = 1,
  kMenuElementSpace = 2,
  kMenuElementFolder = 3,
  kMenuElementExit = 4,
};

enum : int32_t { kMenuActionNone = 0, kMenuActionDecide = 1, kMenuActionBack = 2, kMenuActionCancel = 3 };

constexpr int32_t kMenuRowHeight = 18;

class CGameMenu_Element {
 public:
  CGameMenu_Element(const char* label, const char* key, int32_t kind);
  virtual ~CGameMenu_Element() = default;
  CGameMenu_Element(const CGameMenu_Element&) = delete;
  CGameMenu_Element& operator=(const CGameMenu_Element&) = delete;

  virtual void Draw(int x, int y);
  virtual float GetBrightness();
  virtual void SetBrightness(float brightness);
  virtual const char* GetValueLabel(int32_t index);
  virtual std::string GetValueKey(int32_t index);
  virtual int32_t GetValueCode(int32_t index);
  virtual int32_t StepValue(int32_t direction);
  virtual int32_t GetValueOffsetX();
  virtual void SetValueIndex(int32_t index);
  // -1: the element has no values.
  virtual int32_t GetValueIndex();
  virtual int32_t GetValueCount();
  virtual void SetValueLabel(int32_t index, const char* text);
  virtual int32_t GetRowHeight();
  virtual void SetRowHeight(int32_t height);
  virtual int32_t IsSpacer();
  virtual std::string GetFolderKey();

  int32_t kind;
  int32_t highlighted = 0;
  int32_t selectable = 0;
  int32_t frames_highlighted = 0;
  int32_t frames_not_highlighted = 999999;  // a fresh element counts as long unhighlighted
  int32_t row_height = kMenuRowHeight;
  float brightness = 1.0f;  // scales the label's grey; the opacity stays
  std::string label;
  std::string key;
};

class CGameMenu_NormalElement : public CGameMenu_Element {
 public:
  CGameMenu_NormalElement(const char* label, const char* key);
};

class CGameMenu_SpaceElement : public CGameMenu_Element {
 public:
  // A row height of 0 keeps the default.
  explicit CGameMenu_SpaceElement(int32_t row_height = 0);
  void Draw(int x, int y) override;
  int32_t IsSpacer() override;
};

class CGameMenu_FolderElement : public CGameMenu_Element {
 public:
  CGameMenu_FolderElement(const char* label, const char* key, const char* target);
  std::string GetFolderKey() override;

  std::string target;
};

class CGameMenu_ExitElement : public CGameMenu_Element {
 public:
  CGameMenu_ExitElement(const char* label, const char* key);
};

// A normal element with a list of values shown in a column beside the label. A value
// index outside the list (SetValueIndex does not check) answers as an element without
// values: no label, key or code, index -1, no steps.
class CGameMenu_SelectElement : public CGameMenu_Element {
 public:
  CGameMenu_SelectElement(const char* label, const char* key, int32_t value_offset_x);

  const char* GetValueLabel(int32_t index) override;
  std::string GetValueKey(int32_t index) override;
  int32_t GetValueCode(int32_t index) override;
  int32_t StepValue(int32_t direction) override;
  int32_t GetValueOffsetX() override;
  void SetValueIndex(int32_t index) override;
  int32_t GetValueIndex() override;
  int32_t GetValueCount() override;
  void SetValueLabel(int32_t index, const char* text) override;
  // The element owns the value from now on.
  virtual void AddValue(GameMenuValue* value);

  int32_t value_index = 0;
  int32_t value_offset_x = 0;  // pixels from the window's centre x
  std::vector<std::unique_ptr<GameMenuValue>> values;

 private:
  const GameMenuValue* ValueAt(int32_t index) const;
};

// The kinds the window menus build their pages from.
class CPauseMenu_NormalElement : public CGameMenu_NormalElement {
 public:
  using CGameMenu_NormalElement::CGameMenu_NormalElement;
};
class CPauseMenu_SpaceElement : public CGameMenu_SpaceElement {
 public:
  using CGameMenu_SpaceElement::CGameMenu_SpaceElement;
};
class CPauseMenu_FolderElement : public CGameMenu_FolderElement {
 public:
  using CGameMenu_FolderElement::CGameMenu_FolderElement;
};
class CPauseMenu_ExitElement : public CGameMenu_ExitElement {
 public:
  using CGameMenu_ExitElement::CGameMenu_ExitElement;
};
class CPauseMenu_SelectElement : public CGameMenu_SelectElement {
 public:
  using CGameMenu_SelectElement::CGameMenu_SelectElement;
};

enum : int32_t { kMenuRequestNone = 0, kMenuRequestBack = 1, kMenuRequestCancel = 2 };

class CGameMenuSet {
 public:
  CGameMenuSet(const char* key, CGameMenuManager* owner);
  virtual ~CGameMenuSet() = default;
  CGameMenuSet(const CGameMenuSet&) = delete;
  CGameMenuSet& operator=(const CGameMenuSet&) = delete;

  // how: 1 entered through a folder, -1 returned to by back.
  virtual void Reset(int32_t how);
  // 1 when the cursor moved.
  virtual int32_t Input(int32_t direction, int32_t action);
  virtual int32_t Decide(CGameMenu_Element* element);
  virtual void Draw();
  virtual void SelectByKey(const char* key);

  // The page takes the element over.
  void AddElement(CGameMenu_Element* element);

  CGameMenuManager* owner;
  std::string key;
  std::string parent_key;  // empty for a root page: back ends the menu
  int32_t cursor = 0;
  int32_t previous_cursor = 0;
  std::vector<std::unique_ptr<CGameMenu_Element>> elements;
  std::vector<std::string> deciding_keys;
  int32_t is_current = 0;
  int32_t frames_current = 0;
  int32_t frames_not_current = 99999;
  int32_t request = kMenuRequestNone;
};

enum : int32_t { kMenuRunning = 0, kMenuEndedByBack = 1, kMenuEndedByCancel = 2 };

class CGameMenuManager {
 public:
  CGameMenuManager() = default;
  virtual ~CGameMenuManager() = default;
  CGameMenuManager(const CGameMenuManager&) = delete;
  CGameMenuManager& operator=(const CGameMenuManager&) = delete;

  virtual void ReleaseSets();
  // 1 when a cursor moved.
  virtual int32_t Input(int32_t direction, int32_t action);
  virtual void SetCurrentSet(int32_t index);
  virtual void OpenSet(const char* key, int32_t how);

  // The manager takes the page over.
  void AddSet(CGameMenuSet* page);

  int32_t current_set = 0;
  int32_t previous_set = 0;
  std::vector<std::unique_ptr<CGameMenuSet>> sets;
  int32_t decided = 0;
  std::string key;
  int32_t opened = 0;
  int32_t x = 0, centre_y = 0, row_step = 0, centre_x = 0;
  int32_t finished = kMenuRunning;
};

void AddMenuKey(const char* key, CGameMenuSet* page);
// counting 0 rewrites only the highlighted flags.
void UpdateMenuSetElements(CGameMenuSet* page, int32_t counting);

int32_t GetMenuSetCount(const CGameMenuManager* menu);
// Null when either index is out of range.
CGameMenu_Element* GetMenuElement(const CGameMenuManager* menu, int32_t page, int32_t element);
int32_t FindMenuSetIndex(const CGameMenuManager* menu, const char* key);
CGameMenu_Element* FindMenuElement(const CGameMenuSet* page, const char* key);
void SetMenuValueByCode(CGameMenuSet* page, const char* key, int32_t code);
void SelectResolutionValue(CGameMenuSet* page, const char* text);
int32_t GetMenuValueCode(CGameMenuSet* page, const char* key);
