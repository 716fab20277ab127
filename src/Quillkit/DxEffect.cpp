// The effect registry and the frame's effect instances: techniques are registered from
// their effect files by id, instances carry copies of their parameter values, and the
// executor applies an instance's values before it draws a batch with its technique.
#include "Quillkit/DxEffect.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "FilePacFunc/FilePacFunc.h"
#include "Quillkit/GrpManager.h"

// The registry, indexed by technique id, lasts from load to release, while the instance list is
// emptied by ClearEffectInstances. A draw finds an entry by name, copies its record into an
// instance and queues that, which puts the list index into CurrentEffectIndex. Parameters are
// added to the instance, and ApplyEffectInstance sends them to the effect just before its batch is
// drawn. Effects are counted by reference across entries and instances, so either list can drop
// its share without freeing what the other uses. InitEffectRegistry has to come before the first
// registration, because it does nothing once the registry has entries.
AppArray EffectTechniqueRegistry = {kAppArrayPointerMode, nullptr, sizeof(void*), 0, 0};
AppArray EffectInstanceList = {kAppArrayPointerMode, nullptr, sizeof(void*), 0, 0};
TextureHandle EffectBlurMaskTexture = nullptr;
TextureHandle EffectFadeTexture = nullptr;
TextureHandle EffectNoiseTexture = nullptr;

namespace {

EffectTechniqueEntry* EntryAt(uint32_t id) {
  if (id >= EffectTechniqueRegistry.count) return nullptr;
  return ArrayPtrAt<EffectTechniqueEntry>(EffectTechniqueRegistry, id);
}

// Gives back only this entry's reference: the effect lives on while another entry or a queued
// instance holds one. Null is accepted, so an empty slot can be passed in.
void FreeEntry(EffectTechniqueEntry* e) {
  if (!e) return;
  if (e->record) {
    if (e->record->effect) e->record->effect->Release();
    delete e->record;
  }
  delete e;
}

void CopyName(EffectTechniqueEntry* e, const char* name) {
  // strncpy writes no terminator when the name fills its 63 characters, hence the explicit zero
  // below. A longer name is cut and no longer equals the full name in a lookup.
  std::strncpy(e->name, name, sizeof e->name - 1);
  e->name[sizeof e->name - 1] = 0;
}

// The technique handle and pass count once the effect holds the name.
void BindTechnique(EffectTechniqueEntry* e, const char* name) {
  if (!e->record || !e->record->effect) return;
  e->technique = e->record->effect->FindTechnique(name);
  e->record->pass_count = static_cast<uint32_t>(e->record->effect->PassCount(e->technique));
  // The name is stored only for a technique that was found, so a failed entry keeps an empty name
  // and technique 0, and the lookups pass over it.
  if (e->technique) CopyName(e, name);
}

void LoadTextureOnce(TextureHandle* slot, const char* name) {
  // A filled slot is left alone, so running LoadShaders again takes no second texture;
  // ReleaseTexture nulls the slot, which lets a later load fill it again.
  if (!*slot) *slot = LoadTexture(name);
}

void ReleaseTexture(TextureHandle* slot) {
  if (*slot) ReleaseTextureObject(*slot);
  *slot = nullptr;
}

}  // namespace

CDxEffParam::~CDxEffParam() {
  // Counterpart of the AddRef in CreateEffParam. The size test makes sure that the block holds one
  // whole pointer before it is read as a texture.
  if (kind == kEffectParamTexture && value && size == sizeof(gpu::Texture*)) {
    gpu::Texture* t = nullptr;
    std::memcpy(&t, value, sizeof t);
    if (t) t->Release();
  }
  std::free(value);
}

CDxEffTag::~CDxEffTag() {
  // The array stores bare pointers, so each parameter has to be deleted, giving back its texture
  // reference, before the buffer that lists them is freed.
  for (uint32_t i = 0; i < params.count; ++i) delete ArrayPtrAt<CDxEffParam>(params, i);
  FreeBuffer(params.data);
  if (record) {
    if (record->effect) record->effect->Release();
    delete record;
  }
}

int CDxEffTag::DrawBatch(gpu::GpuDevice* device, gpu::PrimitiveType type, uint32_t vertex_count,
                         uint32_t primitive_count, const uint32_t* indices, const void* vertices, uint32_t stride) {
  // Parameters are not applied here. The effect object may be shared with other instances, so
  // without ApplyEffectInstance just before, the batch would draw with whatever values the effect
  // then holds.
  if (!record || !record->effect || !technique) return 0;
  return record->effect->DrawBatch(device, technique, type, vertex_count, primitive_count, indices, vertices, stride);
}

void InitEffectRegistry() {
  if (EffectTechniqueRegistry.count > 0) return;
  // The placeholder takes index 0 with id 0 and technique 0. FindEffectTechnique falls back to it,
  // and CreateEffectInstance turns id 0 into null.
  auto* placeholder = new (std::nothrow) EffectTechniqueEntry();
  if (!placeholder) return;
  if (ArrayAppend(&EffectTechniqueRegistry, placeholder) != S_OK) delete placeholder;
}

void ReleaseAllEffects() {
  for (uint32_t i = 0; i < EffectTechniqueRegistry.count; ++i) FreeEntry(EntryAt(i));
  FreeBuffer(EffectTechniqueRegistry.data);
  // The registry is emptied before the instances are cleared, so the unbinding loop in
  // ClearEffectInstances meets no freed entry. Effects still used by queued instances live until
  // that call deletes them.
  EffectTechniqueRegistry = AppArray{kAppArrayPointerMode, nullptr, sizeof(void*), 0, 0};
  ClearEffectInstances();
}

std::string BuildShaderPath(const char* base) {
  std::string path = base ? base : "";
  // One probe decides for every base: with sh_chara.txt present, ".\Shader\sh_blur" becomes
  // ".\Shader\sh_blur.txt" without a look at that file itself.
  path += FileExists(".\\Shader\\sh_chara.txt") ? ".txt" : ".cfx";
  return path;
}

void RegisterEffectTechnique(const char* path, uint32_t id, const char* technique) {
  // Ids come from the fixed table; the bound keeps a stray id from growing the list
  // without end.
  if (id >= 0x10000) return;
  auto* e = new (std::nothrow) EffectTechniqueEntry();
  if (!e) return;
  e->id = id;
  if (technique) {
    EffectTechniqueEntry* shared = nullptr;
    for (uint32_t i = 0; i < EffectTechniqueRegistry.count && !shared; ++i) {
      EffectTechniqueEntry* o = EntryAt(i);
      // Sharing goes by technique name, not by path: ids 1 and 2 name different techniques and
      // each create an effect from the same file. A nonzero technique also proves that the record
      // and its effect exist, which the code below relies on.
      if (o && o->technique && std::strcmp(o->name, technique) == 0) shared = o;
    }
    e->record = new (std::nothrow) EffectRecord();
    if (shared && e->record) {
      e->record->effect = shared->record->effect;
      e->record->effect->AddRef();
      BindTechnique(e, technique);
    } else if (e->record && path) {
      const uint32_t size = GetFileSizeByName(path);
      // A size of 0 skips the read and leaves the effect null; the entry is still stored, with
      // technique 0.
      uint8_t* data = size ? LoadWholeFile(path) : nullptr;
      if (data) {
        e->record->effect = plat::fx::Effect::Create(data, size);
        FreeBuffer(data);
        BindTechnique(e, technique);
      }
    }
  }
  // With a count of 1, id 3 needs 4 slots. If growing fails, the new entry is freed here, since
  // the registry never took it over.
  if (id >= EffectTechniqueRegistry.count && ArrayGrowTo(&EffectTechniqueRegistry, id + 1, true) != S_OK) {
    FreeEntry(e);
    return;
  }
  if (id >= EffectTechniqueRegistry.count) EffectTechniqueRegistry.count = id + 1;
  auto** slots = static_cast<void**>(EffectTechniqueRegistry.data);
  // The old entry goes only after the new one took its reference. Registering the same id and
  // technique again moves the count from 1 to 2 and back to 1, so the shared effect survives.
  FreeEntry(static_cast<EffectTechniqueEntry*>(slots[id]));
  slots[id] = e;
}

void LoadShaders() {
  struct Row {
    uint32_t id;
    const char* technique;
    const char* base;  // null: the sakura file, always ".txt"
  };
  static const Row kTable[] = {
      {1, "TecCharaDraw", ".\\Shader\\sh_chara"},       {2, "TecCharaDrawEx", ".\\Shader\\sh_chara"},
      {3, "TecCharaDraw_Edge", ".\\Shader\\sh_chara"},  {4, "TecMagicCircuitDraw", ".\\Shader\\sh_gaugedraw"},
      {5, "BgPointBlur", ".\\Shader\\sh_blur"},         {6, "TecBloom", ".\\Shader\\sh_mono"},
      {7, "TecBloom_Make", ".\\Shader\\sh_mono"},       {8, "TecBloom_Blt", ".\\Shader\\sh_mono"},
      {9, "TecBloom_Fill", ".\\Shader\\sh_mono"},       {10, "TecSakuraBloom", nullptr},
      {11, "TecSakuraBloom_Update", nullptr},           {12, "TecSakuraBloom_Ready", nullptr},
      {13, "TecMono", ".\\Shader\\sh_mono"},            {14, "TecMonoFill", ".\\Shader\\sh_mono"},
      {15, "TecFade_ExFade0", ".\\Shader\\sh_fade"},    {16, "TecFade_ExFade1", ".\\Shader\\sh_fade"},
      {17, "TecNormal", ".\\Shader\\sh_normal"},        {18, "TecNormalAngle", ".\\Shader\\sh_normal"},
      {19, "TecNoise", ".\\Shader\\sh_noise"},
  };
  for (const Row& r : kTable) {
    const std::string path = r.base ? BuildShaderPath(r.base) : std::string(".\\Shader\\sh_bloom_sakura.txt");
    RegisterEffectTechnique(path.c_str(), r.id, r.technique);
    // These tests repeat ids from the table, so renumbering a row means changing them too.
    if (r.id == 5) LoadTextureOnce(&EffectBlurMaskTexture, ".\\grp\\_NewFx\\EXFADE08");
    if (r.id == 16) LoadTextureOnce(&EffectFadeTexture, ".\\grp\\EXFADE");
    if (r.id == 19) LoadTextureOnce(&EffectNoiseTexture, ".\\grp\\_NewFx\\cha_noise00");
  }
}

void ReleaseEffectTextures() {
  // Goes first so that the queued instances give back their texture references before the handles
  // are released.
  ReleaseAllEffects();
  ReleaseTexture(&EffectBlurMaskTexture);
  ReleaseTexture(&EffectFadeTexture);
  ReleaseTexture(&EffectNoiseTexture);
}

EffectTechniqueEntry* FindEffectTechnique(const char* name) {
  if (name) {
    // Starts at 1 because entry 0 is the answer for a name that was not found. That answer is null
    // if the registry was never set up, so callers test it.
    for (uint32_t i = 1; i < EffectTechniqueRegistry.count; ++i) {
      EffectTechniqueEntry* e = EntryAt(i);
      if (e && e->technique && std::strcmp(e->name, name) == 0) return e;
    }
  }
  return EntryAt(0);
}

CDxEffTag* CreateEffectInstance(uint32_t id) {
  EffectTechniqueEntry* e = id == 0 ? nullptr : EntryAt(id);
  if (!e || !e->technique || !e->record) return nullptr;
  // The instance keeps its own record with a reference on the effect, so that loading the
  // shaders again while instances of the frame are queued cannot free what they use.
  auto* tag = new (std::nothrow) CDxEffTag();
  if (!tag) return nullptr;
  // The copy takes over the effect pointer without counting it; the AddRef below makes up for
  // that. Until then the tag must not be deleted with this record, or it would release a reference
  // it does not own.
  tag->record = new (std::nothrow) EffectRecord(*e->record);
  if (!tag->record) {
    delete tag;
    return nullptr;
  }
  if (tag->record->effect) tag->record->effect->AddRef();
  tag->technique = e->technique;
  return tag;
}

void QueueEffectInstance(CDxEffTag* instance) {
  // Null ends the effect: commands queued from here on carry index 0, which means no effect.
  if (!instance) {
    CurrentEffectIndex = 0;
    return;
  }
  // A null goes in first so that no real instance gets index 0. From here on the list owns the
  // instance, or it is deleted on failure, so the caller never frees it.
  if (EffectInstanceList.count == 0 && ArrayAppend(&EffectInstanceList, nullptr) != S_OK) {
    delete instance;
    CurrentEffectIndex = 0;
    return;
  }
  // The index a command carries is 16 bits wide: an instance beyond it cannot be named,
  // so it draws nothing special rather than another instance's effect.
  if (EffectInstanceList.count > 0xFFFF || ArrayAppend(&EffectInstanceList, instance) != S_OK) {
    delete instance;
    CurrentEffectIndex = 0;
    return;
  }
  // The first instance after a clear follows the null and gets 1; the last one accepted gets
  // 0xFFFF.
  CurrentEffectIndex = static_cast<uint16_t>(EffectInstanceList.count - 1);
}

CDxEffTag* QueueEffectByName(const char* name) {
  EffectTechniqueEntry* e = FindEffectTechnique(name);
  CDxEffTag* tag = CreateEffectInstance(e ? e->id : 0);
  QueueEffectInstance(tag);
  // QueueEffectInstance deletes an instance it could not list.
  return tag && CurrentEffectIndex != 0 ? tag : nullptr;
}

void CreateEffParam(CDxEffTag* instance, const char* name, const void* value, uint32_t size, uint32_t kind) {
  if (!instance || !instance->record || !instance->record->effect || !name || !value || size == 0) return;
  const int handle = instance->record->effect->FindParameter(name);
  // A name the effect does not know is dropped silently, so a pass can offer parameters without
  // checking the technique first.
  if (!handle) return;
  auto* p = new (std::nothrow) CDxEffParam();
  if (!p) return;
  p->value = std::malloc(size);
  if (!p->value) {
    delete p;
    return;
  }
  // The bytes are copied, so the caller may pass the address of a local variable.
  std::memcpy(p->value, value, size);
  p->handle = handle;
  p->size = size;
  p->kind = kind;
  if (kind == kEffectParamTexture && size == sizeof(gpu::Texture*)) {
    gpu::Texture* t = nullptr;
    std::memcpy(&t, value, sizeof t);
    // The reference keeps the texture alive until the instance is deleted, even if its handle is
    // released before the batch is drawn.
    if (t) t->AddRef();
  } else if (kind == kEffectParamTexture) {
    p->kind = kEffectParamData;  // not a texture pointer: nothing to hold
  }
  // Deleting the parameter also gives back the texture reference just taken.
  if (ArrayAppend(&instance->params, p) != S_OK) delete p;
}

CDxEffTag* ApplyEffectInstance(uint32_t index) {
  if (index == 0 || index >= EffectInstanceList.count) return nullptr;
  auto* tag = ArrayPtrAt<CDxEffTag>(EffectInstanceList, index);
  if (!tag || !tag->record || !tag->record->effect) return tag;
  // Values go out in the order they were added, so a parameter set twice ends with the later
  // value.
  for (uint32_t i = 0; i < tag->params.count; ++i) {
    const CDxEffParam* p = ArrayPtrAt<CDxEffParam>(tag->params, i);
    tag->record->effect->SetValue(p->handle, p->value, p->size);
  }
  return tag;
}

void ClearEffectInstances() {
  for (uint32_t i = 0; i < EffectInstanceList.count; ++i) delete ArrayPtrAt<CDxEffTag>(EffectInstanceList, i);
  FreeBuffer(EffectInstanceList.data);
  // An empty list makes the next QueueEffectInstance put the null back at index 0.
  EffectInstanceList = AppArray{kAppArrayPointerMode, nullptr, sizeof(void*), 0, 0};
  CurrentEffectIndex = 0;
  // The effects let go of the textures the frame's values bound, so that a texture freed
  // after this frame is never read through a value no instance set again.
  for (uint32_t i = 0; i < EffectTechniqueRegistry.count; ++i) {
    EffectTechniqueEntry* e = EntryAt(i);
    if (e && e->record && e->record->effect) e->record->effect->UnbindTextures();
  }
}

void EffectsOnLostDevice() {
  for (uint32_t i = 0; i < EffectTechniqueRegistry.count; ++i) {
    // The walk goes by entry, so an effect shared by two entries gets the call twice.
    EffectTechniqueEntry* e = EntryAt(i);
    if (e && e->record && e->record->effect) e->record->effect->OnLostDevice();
  }
}

void EffectsOnResetDevice() {
  for (uint32_t i = 0; i < EffectTechniqueRegistry.count; ++i) {
    EffectTechniqueEntry* e = EntryAt(i);
    if (e && e->record && e->record->effect) e->record->effect->OnResetDevice();
  }
}
