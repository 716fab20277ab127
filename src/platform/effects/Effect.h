// Effects of the software device: an effect file is accepted when it declares techniques,
// and each technique it names that this layer implements runs as native pixel programs
// over the batches the game draws with it. Parameters are set by name, as the game does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gpu/Device.h"

namespace plat::fx {

// Every parameter name any technique reads. The storage of an effect is indexed by it.
enum class Param : uint8_t {
  fPower, fValue, fShift, fColorHosei, fColor, fWidth, fSU, fTexelN, fTexelX, fEdgeColor,
  src_uv, src_wh, src_texel, diff_uv, diff_wh, diff_texel, diff_centeruv, diff_size, diff_texel_matrix,
  normal_texel, bloom_texelA, bloom_texelB,
  // textures from here on
  tex_r, tex_Fade, tex_Noise, src_texture, diffuse_texture, temp_textureA, temp_textureB, temp_texture,
  temp_texture0, temp_texture1, normal_texture, targetTex0, targetTex1,
  kCount
};
constexpr int kParamCount = static_cast<int>(Param::kCount);
constexpr int kFirstTextureParam = static_cast<int>(Param::tex_r);
inline bool IsTextureParam(Param p) { return static_cast<int>(p) >= kFirstTextureParam; }
// The name of a parameter as effect files and callers spell it.
const char* ParamName(Param p);

// The native techniques, numbered in the order of their table (see Techniques.cpp).
int NativeTechniqueCount();
const char* NativeTechniqueName(int index);
// The index of a native technique with that name, or -1.
int FindNativeTechnique(const char* name);
int NativeTechniquePassCount(int index);

class Effect : public gpu::RefCounted {
 public:
  // "Compiles" an effect file: text that declares its techniques ("technique NAME"), or a
  // compiled image whose string table holds their names. Null when the data is empty or
  // declares no technique at all. Techniques it names that have no native program are
  // known by name only and cannot be used.
  static Effect* Create(const uint8_t* data, size_t size);

  // A technique handle (1-based), or 0 when the file does not name it or this layer has no
  // program for it.
  int FindTechnique(const char* name) const;
  // A parameter handle (1-based) of any technique the effect holds, or 0.
  int FindParameter(const char* name) const;
  // Copies up to 16 bytes into a value parameter; a texture parameter takes one
  // gpu::Texture pointer (sizeof(void*) bytes, null allowed) and holds a reference to it.
  bool SetValue(int param, const void* data, uint32_t size);
  const float* Floats(Param p) const { return values_[static_cast<int>(p)]; }
  gpu::Texture* BoundTexture(Param p) const { return textures_[static_cast<int>(p) - kFirstTextureParam]; }
  // Drops the texture references the effect holds (the frame's instances are gone).
  void UnbindTextures();
  void OnLostDevice() { UnbindTextures(); }
  void OnResetDevice() {}
  int PassCount(int technique) const;

  // Runs every pass of the technique over one batch of pre-transformed primitives, into the
  // device's render targets or the textures the passes write; the number of passes drawn.
  int DrawBatch(gpu::GpuDevice* device, int technique, gpu::PrimitiveType type, uint32_t vertex_count,
                uint32_t primitive_count, const uint32_t* indices, const void* vertices, uint32_t stride);

 private:
  Effect() = default;
  ~Effect() override;
  uint64_t techniques_ = 0;  // bit i: native technique i is named
  uint64_t params_ = 0;      // bit p: parameter p belongs to one of them
  float values_[kParamCount][4] = {};
  gpu::Texture* textures_[kParamCount - kFirstTextureParam] = {};
};

}  // namespace plat::fx
