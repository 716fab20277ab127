// The recorded draws of one target, drawn stripe by stripe.
#include "platform/gpu/DrawList.h"

#include <algorithm>
#include <cmath>

#include "platform/gpu/Fill.h"

namespace plat::gpu {

namespace {

constexpr int kStripeRows = 16;
// Lists whose units cover fewer pixels than this are drawn on the calling thread: waking the
// workers and moving the target's lines between cores costs more than they take.
constexpr double kSharedArea = 32768;

}  // namespace

void DrawList::Start(Surface* target) {
  if (target_ == target) return;
  Finish();
  Hold(target, true);
  target_ = target;
  raster_.pixels = target->pixels_unsettled();
  raster_.pitch = target->pitch() / 4;
  raster_.x8 = target->format() == Format::kX8R8G8B8;
  raster_.clip = Rect{0, 0, target->width(), target->height()};
}

void DrawList::Hold(Surface* s, bool written) {
  const uintptr_t mine = reinterpret_cast<uintptr_t>(static_cast<PendingDrawing*>(this));
  const uintptr_t mark = s->pending_.load(std::memory_order_relaxed);
  if ((mark & ~Surface::kPendingWrite) == mine) {
    if (written) s->pending_.store(mark | Surface::kPendingWrite, std::memory_order_relaxed);
    return;
  }
  // Drawing of another device that reads or writes it goes first.
  if (mark) s->pending_owner()->Finish();
  s->AddRef();
  held_.push_back(s);
  s->pending_.store(mine | (written ? Surface::kPendingWrite : 0), std::memory_order_relaxed);
}

void DrawList::BeginDraw(Surface* target, const Rect& clip, Surface* sampled, const RasterTexture& tex,
                         const RasterState& state) {
  Start(target);
  if (sampled) Hold(sampled, false);
  calls_.push_back(Call{clip, tex, state});
}

void DrawList::Add(Kind kind, std::initializer_list<const Vertex*> corners) {
  const Call& c = calls_.back();
  Unit u{static_cast<uint32_t>(calls_.size() - 1), static_cast<uint32_t>(vertices_.size()), kind, c.clip.top,
         c.clip.bottom};
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (const Vertex* v : corners) {
    x0 = std::min(x0, v->x), x1 = std::max(x1, v->x), y0 = std::min(y0, v->y), y1 = std::max(y1, v->y);
  }
  // With a row to spare on each side; anything not finite keeps the whole clip (the
  // rasterizer decides what it draws).
  double width = c.clip.right - c.clip.left;
  if (std::isfinite(y0) && std::isfinite(y1) && std::isfinite(x0) && std::isfinite(x1)) {
    u.row0 = static_cast<int>(std::clamp<double>(std::floor(y0) - 1, c.clip.top, c.clip.bottom));
    u.row1 = static_cast<int>(std::clamp<double>(std::ceil(y1) + 2, c.clip.top, c.clip.bottom));
    width = std::clamp<double>(std::ceil(x1) + 1, c.clip.left, c.clip.right) -
            std::clamp<double>(std::floor(x0) - 1, c.clip.left, c.clip.right);
  }
  if (u.row0 >= u.row1 || width <= 0) return;
  area_ += width * (u.row1 - u.row0);
  for (const Vertex* v : corners) vertices_.push_back(*v);
  units_.push_back(u);
}

void DrawList::Quad(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
  Add(Kind::kQuad, {&a, &b, &c, &d});
}
void DrawList::Triangle(const Vertex& a, const Vertex& b, const Vertex& c) { Add(Kind::kTriangle, {&a, &b, &c}); }
void DrawList::Line(const Vertex& a, const Vertex& b) { Add(Kind::kLine, {&a, &b}); }

void DrawList::Fill(Surface* target, const Rect& r, uint32_t v) {
  if (r.left >= r.right || r.top >= r.bottom) return;
  Start(target);
  calls_.push_back(Call{r, {}, {}, v});
  units_.push_back(Unit{static_cast<uint32_t>(calls_.size() - 1), 0, Kind::kFill, r.top, r.bottom});
  area_ += static_cast<double>(r.width()) * r.height() / 4;  // wide stores: cheap pixels
}

void DrawList::Make(const Unit& u, int top, int bottom) const {
  const Call& c = calls_[u.call];
  RasterTarget t = raster_;
  t.clip = Rect{c.clip.left, std::max(c.clip.top, top), c.clip.right, std::min(c.clip.bottom, bottom)};
  if (t.clip.top >= t.clip.bottom) return;
  const Vertex* v = vertices_.data() + u.vertex;
  switch (u.kind) {
    case Kind::kQuad: DrawRectQuad(t, c.tex, c.state, v[0], v[1], v[2], v[3]); break;
    case Kind::kTriangle: DrawTriangle(t, c.tex, c.state, v[0], v[1], v[2]); break;
    case Kind::kLine: DrawLine(t, c.tex, c.state, v[0], v[1]); break;
    case Kind::kFill:
      if (t.clip.left == 0 && t.clip.right == target_->width() && t.pitch == t.clip.right) {
        // Whole rows of a packed surface: one run.
        FillPixels(t.pixels + static_cast<size_t>(t.clip.top) * t.pitch, (t.clip.bottom - t.clip.top) * t.pitch, c.fill);
      } else {
        for (int y = t.clip.top; y < t.clip.bottom; ++y)
          FillPixels(t.pixels + static_cast<size_t>(y) * t.pitch + t.clip.left, t.clip.right - t.clip.left, c.fill);
      }
      break;
  }
}

void DrawList::Finish() {
  if (finishing_ || !target_) return;
  finishing_ = true;
  // Nothing that the drawing reads or writes is handed out before it is done, so the marks
  // can go first: a surface reached from the drawing itself does not finish it again.
  for (Surface* s : held_) s->pending_.store(0, std::memory_order_relaxed);
  const int rows = target_->height();
  if (area_ < kSharedArea) {
    for (const Unit& u : units_) Make(u, 0, rows);
  } else {
    const int stripes = (rows + kStripeRows - 1) / kStripeRows;
    bin_start_.assign(static_cast<size_t>(stripes) + 1, 0);
    for (const Unit& u : units_)
      for (int k = u.row0 / kStripeRows; k <= (u.row1 - 1) / kStripeRows; ++k) ++bin_start_[k + 1];
    for (int k = 0; k < stripes; ++k) bin_start_[k + 1] += bin_start_[k];
    bin_units_.resize(bin_start_[stripes]);
    bin_fill_.assign(bin_start_.begin(), bin_start_.end() - 1);
    for (uint32_t i = 0; i < units_.size(); ++i) {
      const Unit& u = units_[i];
      for (int k = u.row0 / kStripeRows; k <= (u.row1 - 1) / kStripeRows; ++k) bin_units_[bin_fill_[k]++] = i;
    }
    run_(stripes, [&](int k) {
      const int top = k * kStripeRows, bottom = std::min(rows, top + kStripeRows);
      for (uint32_t i = bin_start_[k]; i < bin_start_[k + 1]; ++i) Make(units_[bin_units_[i]], top, bottom);
    });
  }
  for (Surface* s : held_) s->Release();
  held_.clear();
  calls_.clear();
  units_.clear();
  vertices_.clear();
  area_ = 0;
  target_ = nullptr;
  finishing_ = false;
}

}  // namespace plat::gpu
