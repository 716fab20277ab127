// Character data sets for the drawing tests: sprite-cut, hit-judgement and Mosk sets made by
// our writers, held by owners that release them, and a look into the queue's buckets.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Quillkit/BmpparFiles.h"
#include "Quillkit/GrpManager.h"
#include "Quillkit/MoskFiles.h"
#include "Quillkit/Vdx6Draw.h"
#include "Quillkit/Vdx6Files.h"
#include "fixtures/CharaDataWriters.h"
#include "fixtures/VdxBuilder.h"

namespace tvos_test {

struct BmpParRelease {
  void operator()(CBmpParData* s) const { ReleaseBmpParData(s); }
};
struct MoskRelease {
  void operator()(CMoskData* s) const { ReleaseMoskData(s); }
};
struct VdxRelease {
  void operator()(CVdxData* s) const { ReleaseVdxData(s); }
};
using BmpParPtr = std::unique_ptr<CBmpParData, BmpParRelease>;
using MoskPtr = std::unique_ptr<CMoskData, MoskRelease>;
using VdxPtr = std::unique_ptr<CVdxData, VdxRelease>;

// A sprite-cut set with its page textures built (needs the device).
inline BmpParPtr MakeSpriteSet(const fixture::BmpParSpec& spec) {
  std::string bytes = fixture::WriteBmpParFile(spec);
  BmpParPtr set(ParseBmpParData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1));
  EXPECT_TRUE(set);
  if (set) {
    EXPECT_EQ(CreateBmpParTextures(set.get(), nullptr, nullptr, 1), 1);
  }
  return set;
}

inline MoskPtr MakeMoskSet(const fixture::MoskSpec& spec) {
  std::string bytes = fixture::WriteMoskFile(spec);
  MoskPtr set(ParseMoskData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1));
  EXPECT_TRUE(set);
  return set;
}

// A solid image of kind 1 (direct colour) filling its box with chips of 16 by 16 on `page`,
// laid out from (page_x, page_y) downwards.
inline fixture::BmpParImageSpec SolidImage(uint32_t id, int32_t x1, int32_t y1, int32_t w, int32_t h,
                                           uint32_t argb, int16_t page = 0, int16_t page_x = 0) {
  fixture::BmpParImageSpec img;
  img.id = id;
  img.name = "solid" + std::to_string(id);
  img.kind = 1;
  img.bits = 32;
  img.x1 = x1;
  img.y1 = y1;
  img.x2 = x1 + w - 1;
  img.y2 = y1 + h - 1;
  int16_t px = page_x, py = 0;
  for (int32_t y = 0; y < h; y += 16) {
    for (int32_t x = 0; x < w; x += 16) {
      fixture::BmpParChipSpec c;
      c.canvas_x = x1 + x;
      c.canvas_y = y1 + y;
      c.w = 16;
      c.h = 16;
      c.page = page;
      c.page_x = px;
      c.page_y = py;
      for (int i = 0; i < 256; ++i)
        for (int b = 0; b < 4; ++b) c.pixels.push_back(static_cast<uint8_t>(argb >> (8 * b)));
      img.chips.push_back(c);
      py = static_cast<int16_t>(py + 16);
      if (py >= 256) {
        py = 0;
        px = static_cast<int16_t>(px + 16);
      }
    }
  }
  return img;
}

// Commands of one bucket in drawing order (the newest first).
inline std::vector<GrpDrawCommand*> BucketCommands(uint32_t bucket, GrpDrawQueue* q = &g_GrpQueue) {
  std::vector<GrpDrawCommand*> out;
  if (!q->heads || bucket >= q->bucket_count) return out;
  for (GrpDrawNode* n = q->heads[bucket].next; n && n->kind; n = n->next) out.push_back(static_cast<GrpDrawCommand*>(n));
  return out;
}

inline uint32_t QueuedCommandCount(GrpDrawQueue* q = &g_GrpQueue) {
  uint32_t n = 0;
  for (GrpDrawNode* node = q->heads; node; node = node->next)
    if (node->kind) ++n;
  return n;
}

}  // namespace tvos_test
