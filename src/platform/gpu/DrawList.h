// The draws of one render target recorded in call order, then drawn in horizontal stripes
// of the target shared among threads: each stripe makes every recorded draw, in order,
// clipped to its rows. The rasterizer makes every pixel from the pixel's own row and
// column (coverage, texture coordinates and colours are functions of the position, never
// stepped from where drawing started), so a draw clipped to a stripe writes exactly the
// pixels, and the values, it writes there unclipped: the picture is the one-thread picture.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/gpu/Raster.h"
#include "platform/gpu/Surface.h"

namespace plat::gpu {

class DrawList final : public PendingDrawing {
 public:
  // Runs job(piece) for every piece of 0 .. pieces - 1, perhaps on several threads, and
  // returns when all are done.
  using Runner = std::function<void(int pieces, const std::function<void(int)>& job)>;
  explicit DrawList(Runner run) : run_(std::move(run)) {}
  ~DrawList() { Finish(); }
  DrawList(const DrawList&) = delete;
  DrawList& operator=(const DrawList&) = delete;

  // Starts a draw into `target` (of the 32-bit kind a RasterTarget views) inside `clip`,
  // sampling `tex` (the view of `sampled`, or untextured) with `state`, which holds no pixel
  // program. A list of another target is finished first. The primitives follow.
  void BeginDraw(Surface* target, const Rect& clip, Surface* sampled, const RasterTexture& tex,
                 const RasterState& state);
  // The primitives of the draw begun last (the vertices are copied).
  void Quad(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d);
  void Triangle(const Vertex& a, const Vertex& b, const Vertex& c);
  void Line(const Vertex& a, const Vertex& b);
  // Fills rectangle r of `target` (inside it) with the stored value v.
  void Fill(Surface* target, const Rect& r, uint32_t v);

  // Draws everything recorded and lets go of the surfaces; returns when it is all in the
  // target.
  void Finish() override;
  bool empty() const { return units_.empty(); }

 private:
  enum class Kind : uint8_t { kQuad, kTriangle, kLine, kFill };
  struct Call {
    Rect clip;
    RasterTexture tex;
    RasterState state;
    uint32_t fill = 0;  // the value of a fill
  };
  struct Unit {
    uint32_t call;
    uint32_t vertex;  // the first of its vertices
    Kind kind;
    int row0, row1;  // the rows it may touch, inside its call's clip
  };
  void Start(Surface* target);
  // Keeps s alive and marked until the list is finished; `written` when the list draws into it.
  void Hold(Surface* s, bool written);
  void Add(Kind kind, std::initializer_list<const Vertex*> corners);
  // Makes unit u inside rows top .. bottom - 1.
  void Make(const Unit& u, int top, int bottom) const;

  Runner run_;
  Surface* target_ = nullptr;
  RasterTarget raster_;
  std::vector<Surface*> held_;
  std::vector<Call> calls_;
  std::vector<Unit> units_;
  std::vector<Vertex> vertices_;
  double area_ = 0;  // pixels the units' bounds cover, a measure of the work
  bool finishing_ = false;
  // Binning: for each stripe the units that touch it, in order. Kept from list to list so
  // that it allocates only when a list is larger than any before.
  std::vector<uint32_t> bin_start_, bin_units_, bin_fill_;
};

}  // namespace plat::gpu
