// The software rasterizer. Pixels go through three stages per span of up to kChunk
// pixels: sampling into a small buffer (or a direct pointer for 1:1 runs), shading with
// the vertex colours, and one blend kernel chosen per draw. The shading and blending work
// on four pixels at a time with SSE2 in 16-bit lanes; every product is rounded once with
// the exact division by 255.
#include "platform/gpu/Raster.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "platform/gpu/Fill.h"

namespace plat::gpu {

namespace {
bool g_baseline = false;
bool g_general = false;

bool UseAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes && !g_baseline;
}

constexpr int kChunk = 256;
constexpr int kSubBits = 8;  // sub-pixel precision of vertex positions
constexpr int64_t kSub = int64_t{1} << kSubBits;
constexpr float kMaxCoord = 1048576.0f;

inline uint32_t Div255(uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

int64_t ClampToI64(double v, double limit) {
  if (!(v > -limit)) return static_cast<int64_t>(-limit);  // also NaN
  if (v > limit) return static_cast<int64_t>(limit);
  return static_cast<int64_t>(std::floor(v + 0.5));
}

// ---- blend kernels --------------------------------------------------------------------

uint32_t FactorOf(BlendFactor f, uint32_t sc, uint32_t sa, uint32_t dc, uint32_t da) {
  switch (f) {
    case BlendFactor::kZero: return 0;
    case BlendFactor::kOne: return 255;
    case BlendFactor::kSrcColor: return sc;
    case BlendFactor::kInvSrcColor: return 255 - sc;
    case BlendFactor::kSrcAlpha: return sa;
    case BlendFactor::kInvSrcAlpha: return 255 - sa;
    case BlendFactor::kDestAlpha: return da;
    case BlendFactor::kInvDestAlpha: return 255 - da;
    case BlendFactor::kDestColor: return dc;
    case BlendFactor::kInvDestColor: return 255 - dc;
  }
  return 0;
}

uint32_t Combine(BlendOp op, uint32_t s, uint32_t d, uint32_t fs, uint32_t fd) {
  int v;
  switch (op) {
    case BlendOp::kAdd: v = static_cast<int>(s * fs + d * fd); break;
    case BlendOp::kSubtract: v = static_cast<int>(s * fs) - static_cast<int>(d * fd); break;
    case BlendOp::kRevSubtract: v = static_cast<int>(d * fd) - static_cast<int>(s * fs); break;
    case BlendOp::kMin: return std::min(s, d);
    case BlendOp::kMax: return std::max(s, d);
    default: v = 0;
  }
  if (v <= 0) return 0;
  return std::min<uint32_t>(255, (static_cast<uint32_t>(v) + 127) / 255);
}

void BlendGeneral(const BlendState& b, const uint32_t* src, uint32_t* dst, int n, bool x8) {
  for (int i = 0; i < n; ++i) dst[i] = BlendPixel(b, src[i], dst[i], x8);
}

inline __m128i Div255x8(__m128i v) {
  return _mm_mulhi_epu16(_mm_add_epi16(v, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}
inline __m128i AlphaBroadcast(__m128i v16) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v16, 0xFF), 0xFF); }

template <BlendKernel K>
inline __m128i BlendVec(__m128i s, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i amask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i alane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i c255 = _mm_set1_epi16(255);
  if constexpr (K == BlendKernel::kWrite || K == BlendKernel::kOpaque) {
    return s;
  } else if constexpr (K == BlendKernel::kZero) {
    return zero;
  } else {
    __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
    __m128i alo = AlphaBroadcast(slo), ahi = AlphaBroadcast(shi);
    if constexpr (K == BlendKernel::kAlpha) {
      __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
      __m128i ilo = _mm_andnot_si128(alane, _mm_sub_epi16(c255, alo));
      __m128i ihi = _mm_andnot_si128(alane, _mm_sub_epi16(c255, ahi));
      __m128i rlo = Div255x8(_mm_add_epi16(_mm_mullo_epi16(slo, alo), _mm_mullo_epi16(dlo, ilo)));
      __m128i rhi = Div255x8(_mm_add_epi16(_mm_mullo_epi16(shi, ahi), _mm_mullo_epi16(dhi, ihi)));
      return _mm_adds_epu8(_mm_packus_epi16(rlo, rhi), _mm_and_si128(d, amask));
    } else if constexpr (K == BlendKernel::kAdd) {
      __m128i m = _mm_packus_epi16(Div255x8(_mm_mullo_epi16(slo, alo)), Div255x8(_mm_mullo_epi16(shi, ahi)));
      return _mm_adds_epu8(m, d);
    } else if constexpr (K == BlendKernel::kRevSubtract) {
      __m128i m = _mm_packus_epi16(Div255x8(_mm_mullo_epi16(slo, alo)), Div255x8(_mm_mullo_epi16(shi, ahi)));
      return _mm_or_si128(_mm_andnot_si128(amask, _mm_subs_epu8(d, m)), _mm_and_si128(amask, _mm_adds_epu8(d, m)));
    } else if constexpr (K == BlendKernel::kInvert) {
      __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
      __m128i flo = _mm_or_si128(_mm_andnot_si128(alane, _mm_sub_epi16(c255, dlo)), _mm_and_si128(alane, alo));
      __m128i fhi = _mm_or_si128(_mm_andnot_si128(alane, _mm_sub_epi16(c255, dhi)), _mm_and_si128(alane, ahi));
      __m128i m = _mm_packus_epi16(Div255x8(_mm_mullo_epi16(slo, flo)), Div255x8(_mm_mullo_epi16(shi, fhi)));
      return _mm_adds_epu8(m, _mm_and_si128(d, amask));
    } else if constexpr (K == BlendKernel::kDestAlphaMask) {
      __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
      __m128i m = _mm_packus_epi16(Div255x8(_mm_mullo_epi16(dlo, _mm_sub_epi16(c255, alo))),
                                   Div255x8(_mm_mullo_epi16(dhi, _mm_sub_epi16(c255, ahi))));
      return _mm_or_si128(_mm_andnot_si128(amask, d), _mm_and_si128(amask, m));
    } else {
      return s;
    }
  }
}

template <BlendKernel K, bool X8>
void BlendSpan(const BlendState&, const uint32_t* src, uint32_t* dst, int n) {
  const __m128i amask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i zero = _mm_setzero_si128();
  if constexpr ((K == BlendKernel::kWrite || K == BlendKernel::kOpaque) && !X8) {
    // Nothing is blended: the row is a copy (the source is never the target).
    std::memcpy(dst, src, sizeof(uint32_t) * static_cast<size_t>(n));
    return;
  }
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if constexpr (K == BlendKernel::kAlpha || K == BlendKernel::kAdd || K == BlendKernel::kRevSubtract) {
      // Fully transparent sources leave the target as it is.
      __m128i sa = _mm_and_si128(s, amask);
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero)) == 0xFFFF) continue;
      if constexpr (K == BlendKernel::kAlpha) {
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, amask)) == 0xFFFF) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
          continue;
        }
      }
    }
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    if constexpr (X8) d = _mm_or_si128(d, amask);
    __m128i r = BlendVec<K>(s, d);
    if constexpr (X8) r = _mm_or_si128(r, amask);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
  }
  if (i < n) {
    alignas(16) uint32_t ts[4] = {0, 0, 0, 0}, td[4] = {0, 0, 0, 0};
    const int m = n - i;
    std::memcpy(ts, src + i, 4 * m);
    std::memcpy(td, dst + i, 4 * m);
    __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(td));
    if constexpr (X8) d = _mm_or_si128(d, amask);
    __m128i r = BlendVec<K>(_mm_load_si128(reinterpret_cast<const __m128i*>(ts)), d);
    if constexpr (X8) r = _mm_or_si128(r, amask);
    _mm_store_si128(reinterpret_cast<__m128i*>(td), r);
    std::memcpy(dst + i, td, 4 * m);
  }
}

// The kernels eight pixels at a time for machines with AVX2: the same lane arithmetic
// (unpacking and packing stay within each 128-bit half), so the results are identical.
__attribute__((target("avx2"))) inline __m256i Div255x16(__m256i v) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(v, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

template <BlendKernel K>
__attribute__((target("avx2"))) inline __m256i BlendVec256(__m256i s, __m256i d) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i amask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i alane = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
  const __m256i c255 = _mm256_set1_epi16(255);
  __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
  // Each pixel's alpha in its four 16-bit channels, straight from the bytes.
  const __m256i alpha_lo = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1, 3, -1, 3,
                                            -1, 7, -1, 7, -1, 7, -1, 7, -1);
  __m256i alo = _mm256_shuffle_epi8(s, alpha_lo);
  const __m256i alpha_hi = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, 11, -1, 11,
                                            -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
  __m256i ahi = _mm256_shuffle_epi8(s, alpha_hi);
  if constexpr (K == BlendKernel::kWrite || K == BlendKernel::kOpaque) {
    return s;
  } else if constexpr (K == BlendKernel::kAlpha) {
    __m256i dlo = _mm256_unpacklo_epi8(d, zero), dhi = _mm256_unpackhi_epi8(d, zero);
    __m256i ilo = _mm256_andnot_si256(alane, _mm256_sub_epi16(c255, alo));
    __m256i ihi = _mm256_andnot_si256(alane, _mm256_sub_epi16(c255, ahi));
    __m256i rlo = Div255x16(_mm256_add_epi16(_mm256_mullo_epi16(slo, alo), _mm256_mullo_epi16(dlo, ilo)));
    __m256i rhi = Div255x16(_mm256_add_epi16(_mm256_mullo_epi16(shi, ahi), _mm256_mullo_epi16(dhi, ihi)));
    return _mm256_adds_epu8(_mm256_packus_epi16(rlo, rhi), _mm256_and_si256(d, amask));
  } else if constexpr (K == BlendKernel::kAdd) {
    __m256i m = _mm256_packus_epi16(Div255x16(_mm256_mullo_epi16(slo, alo)), Div255x16(_mm256_mullo_epi16(shi, ahi)));
    return _mm256_adds_epu8(m, d);
  } else if constexpr (K == BlendKernel::kRevSubtract) {
    __m256i m = _mm256_packus_epi16(Div255x16(_mm256_mullo_epi16(slo, alo)), Div255x16(_mm256_mullo_epi16(shi, ahi)));
    return _mm256_or_si256(_mm256_andnot_si256(amask, _mm256_subs_epu8(d, m)),
                           _mm256_and_si256(amask, _mm256_adds_epu8(d, m)));
  } else if constexpr (K == BlendKernel::kInvert) {
    __m256i dlo = _mm256_unpacklo_epi8(d, zero), dhi = _mm256_unpackhi_epi8(d, zero);
    __m256i flo = _mm256_or_si256(_mm256_andnot_si256(alane, _mm256_sub_epi16(c255, dlo)), _mm256_and_si256(alane, alo));
    __m256i fhi = _mm256_or_si256(_mm256_andnot_si256(alane, _mm256_sub_epi16(c255, dhi)), _mm256_and_si256(alane, ahi));
    __m256i m = _mm256_packus_epi16(Div255x16(_mm256_mullo_epi16(slo, flo)), Div255x16(_mm256_mullo_epi16(shi, fhi)));
    return _mm256_adds_epu8(m, _mm256_and_si256(d, amask));
  } else {  // kDestAlphaMask
    __m256i dlo = _mm256_unpacklo_epi8(d, zero), dhi = _mm256_unpackhi_epi8(d, zero);
    __m256i m = _mm256_packus_epi16(Div255x16(_mm256_mullo_epi16(dlo, _mm256_sub_epi16(c255, alo))),
                                    Div255x16(_mm256_mullo_epi16(dhi, _mm256_sub_epi16(c255, ahi))));
    return _mm256_or_si256(_mm256_andnot_si256(amask, d), _mm256_and_si256(amask, m));
  }
}

// Kernels for which a fully transparent source leaves the target as it is.
constexpr bool SkipsTransparent(BlendKernel k) {
  return k == BlendKernel::kAlpha || k == BlendKernel::kAdd || k == BlendKernel::kRevSubtract ||
         k == BlendKernel::kDestAlphaMask;
}

// Kernels that add the target's alpha saturating: on an X8 target (alpha 255) the result's
// alpha is 255 already.
constexpr bool SaturatesTargetAlpha(BlendKernel k) {
  return k == BlendKernel::kAlpha || k == BlendKernel::kAdd || k == BlendKernel::kInvert;
}

template <BlendKernel K, bool X8>
__attribute__((target("avx2"))) void BlendSpanAvx2(const BlendState& b, const uint32_t* src, uint32_t* dst, int n) {
  if constexpr ((K == BlendKernel::kWrite || K == BlendKernel::kOpaque) && !X8) {
    BlendSpan<K, X8>(b, src, dst, n);
    return;
  }
  const __m256i amask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i zero = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i sa = _mm256_and_si256(s, amask);
    if constexpr (SkipsTransparent(K)) {
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, zero)) == -1) continue;
    }
    if constexpr (K == BlendKernel::kAlpha) {
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, amask)) == -1) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
        continue;
      }
    }
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    if constexpr (X8) d = _mm256_or_si256(d, amask);
    __m256i r = BlendVec256<K>(s, d);
    if constexpr (X8 && !SaturatesTargetAlpha(K)) r = _mm256_or_si256(r, amask);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), r);
  }
  if (i < n) BlendSpan<K, X8>(b, src + i, dst + i, n - i);
}

void BlendSpanGeneral(const BlendState& b, const uint32_t* src, uint32_t* dst, int n) { BlendGeneral(b, src, dst, n, false); }
void BlendSpanGeneralX8(const BlendState& b, const uint32_t* src, uint32_t* dst, int n) { BlendGeneral(b, src, dst, n, true); }

using BlendFn = void (*)(const BlendState&, const uint32_t*, uint32_t*, int);

template <BlendKernel K>
using KernelTag = std::integral_constant<BlendKernel, K>;

// Calls pick with the tag of the kernel k, so that one list of kernels serves each table.
template <class Pick>
auto ForKernel(BlendKernel k, Pick pick) {
  switch (k) {
    case BlendKernel::kWrite: return pick(KernelTag<BlendKernel::kWrite>{});
    case BlendKernel::kAlpha: return pick(KernelTag<BlendKernel::kAlpha>{});
    case BlendKernel::kAdd: return pick(KernelTag<BlendKernel::kAdd>{});
    case BlendKernel::kRevSubtract: return pick(KernelTag<BlendKernel::kRevSubtract>{});
    case BlendKernel::kInvert: return pick(KernelTag<BlendKernel::kInvert>{});
    case BlendKernel::kOpaque: return pick(KernelTag<BlendKernel::kOpaque>{});
    case BlendKernel::kDestAlphaMask: return pick(KernelTag<BlendKernel::kDestAlphaMask>{});
    case BlendKernel::kZero: return pick(KernelTag<BlendKernel::kZero>{});
    default: return pick(KernelTag<BlendKernel::kGeneral>{});
  }
}

// The kernels that have an eight-wide form.
constexpr bool HasWideKernel(BlendKernel k) {
  return k == BlendKernel::kAlpha || k == BlendKernel::kAdd || k == BlendKernel::kRevSubtract ||
         k == BlendKernel::kInvert || k == BlendKernel::kDestAlphaMask || k == BlendKernel::kWrite ||
         k == BlendKernel::kOpaque;
}

template <bool X8>
BlendFn PickBlend(BlendKernel k) {
  if (g_general) return X8 ? BlendSpanGeneralX8 : BlendSpanGeneral;
  const bool wide = UseAvx2();
  return ForKernel(k, [wide](auto tag) -> BlendFn {
    constexpr BlendKernel K = decltype(tag)::value;
    if constexpr (K == BlendKernel::kGeneral) {
      return X8 ? BlendSpanGeneralX8 : BlendSpanGeneral;
    } else if constexpr (HasWideKernel(K)) {
      return wide ? BlendSpanAvx2<K, X8> : BlendSpan<K, X8>;
    } else {
      return BlendSpan<K, X8>;
    }
  });
}

// ---- constant sources ---------------------------------------------------------------------

__attribute__((target("avx2"))) void FillPixelsAvx2(uint32_t* dst, int n, uint32_t v) {
  const __m256i c = _mm256_set1_epi32(static_cast<int>(v));
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 8), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 16), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 24), c);
  }
  for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), c);
  for (; i < n; ++i) dst[i] = v;
}


// Colours whose blend needs no arithmetic per pixel: true when the span is done.
template <BlendKernel K, bool X8>
bool FillWithoutBlending(uint32_t c, uint32_t* dst, int n) {
  if constexpr (K == BlendKernel::kWrite || K == BlendKernel::kOpaque || K == BlendKernel::kZero) {
    const uint32_t v = K == BlendKernel::kZero ? 0u : c;
    FillPixels(dst, n, X8 ? v | 0xFF000000u : v);
    return true;
  }
  const uint32_t a = c >> 24;
  if (SkipsTransparent(K) && a == 0) return true;
  if (K == BlendKernel::kAlpha && a == 255) {
    FillPixels(dst, n, c);
    return true;
  }
  return false;
}

// An untextured quad of one colour: the blend of a constant, whose unpacked source terms the
// compiler keeps out of the loop, with no source buffer to fill and read.
template <BlendKernel K, bool X8>
void FillSpan(const BlendState& b, uint32_t c, uint32_t* dst, int n) {
  if (FillWithoutBlending<K, X8>(c, dst, n)) return;
  const __m128i amask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i s = _mm_set1_epi32(static_cast<int>(c));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    if constexpr (X8) d = _mm_or_si128(d, amask);
    __m128i r = BlendVec<K>(s, d);
    if constexpr (X8) r = _mm_or_si128(r, amask);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
  }
  const uint32_t rest[4] = {c, c, c, c};
  if (i < n) BlendSpan<K, X8>(b, rest, dst + i, n - i);
}

template <BlendKernel K, bool X8>
__attribute__((target("avx2"))) void FillSpanAvx2(const BlendState& b, uint32_t c, uint32_t* dst, int n) {
  if (FillWithoutBlending<K, X8>(c, dst, n)) return;
  const __m256i amask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i s = _mm256_set1_epi32(static_cast<int>(c));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    if constexpr (X8) d = _mm256_or_si256(d, amask);
    __m256i r = BlendVec256<K>(s, d);
    if constexpr (X8 && !SaturatesTargetAlpha(K)) r = _mm256_or_si256(r, amask);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), r);
  }
  if (i < n) FillSpan<K, X8>(b, c, dst + i, n - i);
}

using FillFn = void (*)(const BlendState&, uint32_t, uint32_t*, int);

// Null for the general equation (then the colour goes through a source buffer).
template <bool X8>
FillFn PickFill(BlendKernel k) {
  if (g_general) return nullptr;
  const bool wide = UseAvx2();
  return ForKernel(k, [wide](auto tag) -> FillFn {
    constexpr BlendKernel K = decltype(tag)::value;
    if constexpr (K == BlendKernel::kGeneral) {
      return nullptr;
    } else if constexpr (HasWideKernel(K)) {
      return wide ? FillSpanAvx2<K, X8> : FillSpan<K, X8>;
    } else {
      return FillSpan<K, X8>;
    }
  });
}

// ---- shading ----------------------------------------------------------------------------

// out = texel x diffuse + specular (colour saturated, specular alpha ignored).
void ShadeConst(const uint32_t* tex, uint32_t diffuse, uint32_t specular, uint32_t* out, int n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i dif = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(diffuse)), zero);
  const __m128i spec = _mm_set1_epi32(static_cast<int>(specular & 0x00FFFFFFu));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tex + i));
    __m128i lo = Div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), dif));
    __m128i hi = Div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), dif));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_adds_epu8(_mm_packus_epi16(lo, hi), spec));
  }
  for (; i < n; ++i) out[i] = ShadePixel(tex[i], diffuse, specular);
}

void ShadeVar(const uint32_t* tex, const uint32_t* dif, const uint32_t* spec, uint32_t* out, int n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tex + i));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dif + i));
    __m128i s = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(spec + i)), rgb);
    __m128i lo = Div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(d, zero)));
    __m128i hi = Div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(d, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_adds_epu8(_mm_packus_epi16(lo, hi), s));
  }
  for (; i < n; ++i) out[i] = ShadePixel(tex[i], dif[i], spec[i]);
}

// ---- sampling -----------------------------------------------------------------------------

inline int ClampI(int64_t v, int hi) { return static_cast<int>(v < 0 ? 0 : (v > hi ? hi : v)); }

// The pixels [*first, *last) of a span whose texel column (u + du * i) >> 32 lies in
// [0, xmax] and whose row (v + dv * i) >> 32 lies in [0, ymax]. Both step monotonically, so
// the pixels inside are one run, found by walking in from the two ends (the few edge pixels).
void InsideRun(int64_t u, int64_t du, int64_t v, int64_t dv, int n, int64_t xmax, int64_t ymax, int* first,
               int* last) {
  auto inside = [&](int i) {
    const int64_t x = (u + du * i) >> 32, y = (v + dv * i) >> 32;
    return x >= 0 && x <= xmax && y >= 0 && y <= ymax;
  };
  int a = 0, b = n;
  while (a < b && !inside(a)) ++a;
  while (b > a && !inside(b - 1)) --b;
  *first = a;
  *last = b;
}

// Texel coordinates are texels x 2^32: floor(u * W) for point sampling, u * W - 0.5 for
// bilinear. Returns the sampled pixels (possibly a pointer into the texture, which the
// mask has not touched); the samples written to out are ORed with the mask.
const uint32_t* SamplePoint(const RasterTexture& t, int64_t u, int64_t du, int64_t v, int64_t dv, int n,
                            uint32_t* out, uint32_t mask = 0) {
  const int wm = t.w - 1, hm = t.h - 1;
  auto clamped = [&](int from, int to) {
    int64_t uu = u + du * from, vv = v + dv * from;
    for (int i = from; i < to; ++i, uu += du, vv += dv)
      out[i] = t.pixels[static_cast<size_t>(ClampI(vv >> 32, hm)) * t.pitch + ClampI(uu >> 32, wm)] | mask;
  };
  if (g_baseline) {
    clamped(0, n);
    return out;
  }
  if (dv == 0 && du > 0 && du <= (int64_t{1} << 32)) {
    int64_t first = u >> 32, last = (u + du * (n - 1)) >> 32;
    // du <= 1 texel advances the texel by 0 or 1 per pixel, so n - 1 texels over
    // n pixels is a plain run.
    if (last - first == n - 1 && first >= 0 && last <= wm)
      return t.pixels + static_cast<size_t>(ClampI(v >> 32, hm)) * t.pitch + first;
  }
  // A span along a row reads one row, clamped once; only its columns are tested.
  int i0, i1;
  if (dv == 0) InsideRun(u, du, 0, 0, n, wm, 0, &i0, &i1);
  else InsideRun(u, du, v, dv, n, wm, hm, &i0, &i1);
  clamped(0, i0);
  int64_t uu = u + du * i0, vv = v + dv * i0;
  if (dv == 0) {
    const uint32_t* row = t.pixels + static_cast<size_t>(ClampI(v >> 32, hm)) * t.pitch;
    for (int i = i0; i < i1; ++i, uu += du) out[i] = row[uu >> 32] | mask;
  } else {
    for (int i = i0; i < i1; ++i, uu += du, vv += dv)
      out[i] = t.pixels[static_cast<size_t>(vv >> 32) * t.pitch + (uu >> 32)] | mask;
  }
  clamped(i1, n);
  return out;
}

// Point samples of one texture row at texel columns found beforehand, clamped already:
// the rows of a scaled rectangle all read the same columns.
// Eight pixels whose columns lie within eight texels of the lowest one's (every enlarging or
// mildly shrinking draw, mirrored or not) take one load of those texels and a lane shuffle
// instead of eight loads; the others (shrinking further, or at the row's end) are gathered.
__attribute__((target("avx2"))) void SampleColumnsAvx2(const uint32_t* row, int w, const int32_t* columns, int n,
                                                       uint32_t* out, uint32_t mask) {
  const __m256i m = _mm256_set1_epi32(static_cast<int>(mask));
  const __m256i eight = _mm256_set1_epi32(8);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    // The columns step one way across a row: the lowest is at one end of the group.
    const int lo = std::min(columns[i], columns[i + 7]);
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + i));
    const __m256i d = _mm256_sub_epi32(at, _mm256_set1_epi32(lo));
    // d in [0, 8) for every lane: unsigned d < 8.
    const __m256i outside = _mm256_cmpeq_epi32(_mm256_min_epu32(d, eight), eight);
    __m256i texels;
    if (lo + 8 <= w && _mm256_testz_si256(outside, outside))
      texels = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + lo)), d);
    else
      texels = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), at, 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(texels, m));
  }
  for (; i < n; ++i) out[i] = row[columns[i]] | mask;
}

const uint32_t* SampleColumns(const RasterTexture& t, int64_t v, const int32_t* columns, int n, uint32_t* out,
                              uint32_t mask) {
  const uint32_t* row = t.pixels + static_cast<size_t>(ClampI(v >> 32, t.h - 1)) * t.pitch;
  if (UseAvx2()) {
    SampleColumnsAvx2(row, t.w, columns, n, out, mask);
    return out;
  }
  for (int i = 0; i < n; ++i) out[i] = row[columns[i]] | mask;
  return out;
}

// One bilinear sample: the two rows are blended first (8-bit weights, rounded), then the
// two columns; two texels per register in 16-bit lanes.
inline uint32_t BilinearPairs(__m128i top, __m128i bottom, __m128i wy0, __m128i wy1, uint32_t fx) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c128 = _mm_set1_epi16(128);
  __m128i t = _mm_unpacklo_epi8(top, zero);
  __m128i b = _mm_unpacklo_epi8(bottom, zero);
  __m128i v = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(t, wy0), _mm_mullo_epi16(b, wy1)), c128), 8);
  __m128i wx = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<int16_t>(256 - fx)), _mm_set1_epi16(static_cast<int16_t>(fx)));
  __m128i h = _mm_mullo_epi16(v, wx);
  h = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(h, _mm_srli_si128(h, 8)), c128), 8);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(h, h)));
}

inline uint32_t Bilinear(const uint32_t* r0, const uint32_t* r1, int x0, int x1, __m128i wy0, __m128i wy1,
                         uint32_t fx) {
  return BilinearPairs(
      _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(r0[x0])), _mm_cvtsi32_si128(static_cast<int>(r0[x1]))),
      _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(r1[x0])), _mm_cvtsi32_si128(static_cast<int>(r1[x1]))), wy0,
      wy1, fx);
}

// The column weights of one pixel: 256 - f for the four channels of its left texel, f for
// those of its right one.
inline __m128i ColumnWeights(uint32_t f) {
  __m128i a = _mm_cvtsi32_si128(static_cast<int>((256 - f) | f << 16));
  a = _mm_unpacklo_epi16(a, a);
  return _mm_unpacklo_epi32(a, a);
}

// Two pixels from their rows' blends (each half of v: a left and a right texel in 16-bit
// channels) and their column fractions.
__attribute__((target("avx2"))) inline void BlendColumns2Avx2(__m256i v, uint32_t fa, uint32_t fb, uint32_t* out) {
  __m256i wx = _mm256_inserti128_si256(_mm256_castsi128_si256(ColumnWeights(fa)), ColumnWeights(fb), 1);
  __m256i h = _mm256_mullo_epi16(v, wx);
  h = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(h, _mm256_srli_si256(h, 8)), _mm256_set1_epi16(128)), 8);
  __m256i pk = _mm256_packus_epi16(h, h);
  out[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(pk)));
  out[1] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(pk, 1)));
}

// The same arithmetic as BilinearPairs, two pixels per 256-bit step, for machines with
// AVX2 (chosen at run time; the results are identical).
__attribute__((target("avx2"))) void BilinearRowAvx2(const uint32_t* r0, const uint32_t* r1, int64_t u, int64_t du,
                                                     int n, uint32_t fy, uint32_t* out) {
  const __m256i wy0 = _mm256_set1_epi16(static_cast<int16_t>(256 - fy)), wy1 = _mm256_set1_epi16(static_cast<int16_t>(fy));
  const __m256i c128 = _mm256_set1_epi16(128);
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    const int64_t xa = u >> 32, xb = (u + du) >> 32;
    const uint32_t fa = static_cast<uint32_t>(u >> 24) & 255, fb = static_cast<uint32_t>((u + du) >> 24) & 255;
    u += 2 * du;
    int64_t ta, tb, ba, bb;
    std::memcpy(&ta, r0 + xa, 8);
    std::memcpy(&tb, r0 + xb, 8);
    std::memcpy(&ba, r1 + xa, 8);
    std::memcpy(&bb, r1 + xb, 8);
    __m256i t = _mm256_cvtepu8_epi16(_mm_set_epi64x(tb, ta));
    __m256i b = _mm256_cvtepu8_epi16(_mm_set_epi64x(bb, ba));
    __m256i v = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(t, wy0), _mm256_mullo_epi16(b, wy1)), c128), 8);
    BlendColumns2Avx2(v, fa, fb, out + i);
  }
  if (i < n) {
    const __m128i w0 = _mm_set1_epi16(static_cast<int16_t>(256 - fy)), w1 = _mm_set1_epi16(static_cast<int16_t>(fy));
    const int64_t x = u >> 32;
    out[i] = BilinearPairs(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + x)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + x)), w0, w1,
                           static_cast<uint32_t>(u >> 24) & 255);
  }
}

// The rounded blend of eight texels of two rows, channel by channel: blue and red in the
// 16-bit halves of each of br's words, green and alpha in those of ga's.
__attribute__((target("avx2"))) inline void BlendRowsPlanarAvx2(const uint32_t* top, const uint32_t* bottom, __m256i wy0,
                                                                __m256i wy1, uint32_t* br, uint32_t* ga) {
  const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom));
  const __m256i lo = _mm256_set1_epi32(0x00FF00FF), c128 = _mm256_set1_epi16(128);
  const __m256i tbr = _mm256_and_si256(t, lo), bbr = _mm256_and_si256(b, lo);
  const __m256i tga = _mm256_and_si256(_mm256_srli_epi32(t, 8), lo), bga = _mm256_and_si256(_mm256_srli_epi32(b, 8), lo);
  _mm256_store_si256(reinterpret_cast<__m256i*>(br),
                     _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(tbr, wy0),
                                                                         _mm256_mullo_epi16(bbr, wy1)), c128), 8));
  _mm256_store_si256(reinterpret_cast<__m256i*>(ga),
                     _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(tga, wy0),
                                                                         _mm256_mullo_epi16(bga, wy1)), c128), 8));
}

// Eight pixels of one plane of two channels, at column offsets d from plane: each channel
// weighed between its column and the next by w (256 - f in the low half, f in the high), with
// the rounding term added: the low channel's sums in *low, the high one's in *high.
__attribute__((target("avx2"))) inline void WeighPlaneAvx2(const uint32_t* plane, __m256i d, __m256i w, __m256i* low,
                                                           __m256i* high) {
  const __m256i l = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(plane)), d);
  const __m256i r = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(plane + 1)), d);
  const __m256i c128 = _mm256_set1_epi32(128);
  *low = _mm256_add_epi32(_mm256_madd_epi16(_mm256_blend_epi16(l, _mm256_slli_epi32(r, 16), 0xAA), w), c128);
  *high = _mm256_add_epi32(_mm256_madd_epi16(_mm256_blend_epi16(_mm256_srli_epi32(l, 16), r, 0xAA), w), c128);
}

// Where the pixels of a bilinear run of at most a texel per pixel find their columns, eight
// at a time: each group's first column past the run's first, each pixel's column past its
// group's first (at most 7), and each pixel's column weights (256 - f in the low half of a
// word, f in the high).
struct LinearColumns {
  int64_t u = 0, du = 0;
  int n = -1;
  int32_t group_column[kChunk / 8];
  alignas(32) int32_t offset[kChunk];
  alignas(32) uint32_t weight[kChunk];
};

// Pixel j of a group: its fraction is bits 24..31 of u + j * du, whose low 32 bits step alike
// in 32-bit lanes; its column lies (j * du) >> 32 columns past the first pixel's, one more
// where the low words carried.
__attribute__((target("avx2"))) const LinearColumns& FindLinearColumnsAvx2(int64_t u, int64_t du, int n,
                                                                          LinearColumns* c) {
  c->u = u;
  c->du = du;
  c->n = n;
  const int64_t first = u >> 32;
  const uint32_t dlo = static_cast<uint32_t>(du);
  __m256i low = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(u))),
                                 _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                                    _mm256_set1_epi32(static_cast<int>(dlo))));
  const __m256i step = _mm256_set1_epi32(static_cast<int>(8 * dlo));
  alignas(32) int32_t whole_plus_one[8];
  for (int j = 0; j < 8; ++j) whole_plus_one[j] = static_cast<int32_t>((du * j) >> 32) + 1;
  const __m256i whole = _mm256_load_si256(reinterpret_cast<const __m256i*>(whole_plus_one));
  const __m256i c256 = _mm256_set1_epi32(256);
  for (int i = 0; i < n; i += 8, u += 8 * du) {
    const __m256i f = _mm256_srli_epi32(low, 24);
    _mm256_store_si256(reinterpret_cast<__m256i*>(c->weight + i),
                       _mm256_or_si256(_mm256_sub_epi32(c256, f), _mm256_slli_epi32(f, 16)));
    const __m256i carried_not =
        _mm256_cmpeq_epi32(_mm256_max_epu32(low, _mm256_broadcastd_epi32(_mm256_castsi256_si128(low))), low);
    _mm256_store_si256(reinterpret_cast<__m256i*>(c->offset + i), _mm256_add_epi32(whole, carried_not));
    low = _mm256_add_epi32(low, step);
    c->group_column[i / 8] = static_cast<int32_t>((u >> 32) - first);
  }
  return *c;
}

// The rows of a rectangle share their runs' columns: the last few runs' are kept.
class LinearColumnCache {
 public:
  const LinearColumns& Find(int64_t u, int64_t du, int n) {
    for (const LinearColumns& c : runs_)
      if (c.n == n && c.u == u && c.du == du) return c;
    LinearColumns& c = runs_[next_];
    next_ = (next_ + 1) % kRuns;
    return FindLinearColumnsAvx2(u, du, n, &c);
  }

 private:
  static constexpr int kRuns = 4;
  LinearColumns runs_[kRuns];
  int next_ = 0;
};

// The same samples for steps of at most one texel (stretched and 1:1 rows), where
// neighbouring pixels share texel columns: each column's two rows are blended once, with the
// rounding the per-pixel path gives it, into planes of two channels; then eight pixels at a
// time, whose columns lie within eight of the first one's, pick their columns from the
// planes by a lane shuffle and weigh both with one multiply-add per channel. The texels from
// the first pixel's column to one past the last pixel's lie inside the row.
__attribute__((target("avx2"))) void BilinearRowByColumnsAvx2(const uint32_t* r0, const uint32_t* r1, int64_t u,
                                                              int64_t du, int n, uint32_t fy, uint32_t* out,
                                                              LinearColumnCache* cache) {
  LinearColumns local;
  const int64_t first = u >> 32;
  const int cols = static_cast<int>(((u + du * (n - 1)) >> 32) - first) + 2;  // at most n + 1
  alignas(32) uint32_t br[kChunk + 24], ga[kChunk + 24];
  const __m256i wy0 = _mm256_set1_epi16(static_cast<int16_t>(256 - fy)), wy1 = _mm256_set1_epi16(static_cast<int16_t>(fy));
  int k = 0;
  for (; k + 8 <= cols; k += 8) BlendRowsPlanarAvx2(r0 + first + k, r1 + first + k, wy0, wy1, br + k, ga + k);
  if (k < cols) {
    uint32_t top[8] = {}, bottom[8] = {};
    std::memcpy(top, r0 + first + k, 4 * static_cast<size_t>(cols - k));
    std::memcpy(bottom, r1 + first + k, 4 * static_cast<size_t>(cols - k));
    BlendRowsPlanarAvx2(top, bottom, wy0, wy1, br + k, ga + k);
    k += 8;
  }
  // Pixels past the last one may read up to eight columns further.
  _mm256_store_si256(reinterpret_cast<__m256i*>(br + k), _mm256_setzero_si256());
  _mm256_store_si256(reinterpret_cast<__m256i*>(ga + k), _mm256_setzero_si256());

  const LinearColumns& lc = cache ? cache->Find(u, du, n) : FindLinearColumnsAvx2(u, du, n, &local);
  const __m256i by_pixel = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                            0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  for (int i = 0; i < n; i += 8) {
    const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i*>(lc.weight + i));
    const __m256i d = _mm256_load_si256(reinterpret_cast<const __m256i*>(lc.offset + i));
    const int x = lc.group_column[i / 8];
    __m256i b, r, g, a;
    WeighPlaneAvx2(br + x, d, w, &b, &r);
    WeighPlaneAvx2(ga + x, d, w, &g, &a);
    // The sums (at most 65408) pack to 16 bits exactly; each half's four pixels come out
    // channel by channel and are put back pixel by pixel.
    const __m256i bg = _mm256_srli_epi16(_mm256_packus_epi32(b, g), 8);
    const __m256i ra = _mm256_srli_epi16(_mm256_packus_epi32(r, a), 8);
    const __m256i px = _mm256_shuffle_epi8(_mm256_packus_epi16(bg, ra), by_pixel);
    if (i + 8 <= n) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), px);
    } else {
      alignas(32) uint32_t rest[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(rest), px);
      std::memcpy(out + i, rest, 4 * static_cast<size_t>(n - i));
    }
  }
}

const uint32_t* SampleLinear(const RasterTexture& t, int64_t u, int64_t du, int64_t v, int64_t dv, int n,
                             uint32_t* out, LinearColumnCache* cache = nullptr) {
  const int wm = t.w - 1, hm = t.h - 1;
  // Pixels whose four texels lie inside need no clamping and read neighbours in place;
  // only the few at the texture's edges are clamped.
  auto clamped = [&](int from, int to) {
    int64_t uu = u + du * from, vv = v + dv * from;
    for (int i = from; i < to; ++i, uu += du, vv += dv) {
      const int64_t x = uu >> 32, y = vv >> 32;
      const uint32_t fy = static_cast<uint32_t>(vv >> 24) & 255;
      const uint32_t* r0 = t.pixels + static_cast<size_t>(ClampI(y, hm)) * t.pitch;
      const uint32_t* r1 = t.pixels + static_cast<size_t>(ClampI(y + 1, hm)) * t.pitch;
      out[i] = Bilinear(r0, r1, ClampI(x, wm), ClampI(x + 1, wm), _mm_set1_epi16(static_cast<int16_t>(256 - fy)),
                        _mm_set1_epi16(static_cast<int16_t>(fy)), static_cast<uint32_t>(uu >> 24) & 255);
    }
  };
  if (g_baseline) {
    clamped(0, n);
    return out;
  }
  // Whole-texel steps from a texel centre (the half-texel mapping at 1:1) give weights of
  // zero throughout: each sample is the texel itself, the clamped texel at the edges alike.
  constexpr int64_t kFraction = (int64_t{1} << 32) - 1, kWeightBits = int64_t{255} << 24;
  if ((du & kFraction) == 0 && (dv & kFraction) == 0 && (u & kWeightBits) == 0 && (v & kWeightBits) == 0)
    return SamplePoint(t, u, du, v, dv, n, out);
  int i0, i1;
  if (dv == 0) InsideRun(u, du, 0, 0, n, wm - 1, 0, &i0, &i1);
  else InsideRun(u, du, v, dv, n, wm - 1, hm - 1, &i0, &i1);
  clamped(0, i0);
  int64_t uu = u + du * i0, vv = v + dv * i0;
  if (dv == 0) {
    // One row pair for the span, clamped once.
    const uint32_t fy = static_cast<uint32_t>(v >> 24) & 255;
    const uint32_t* r0 = t.pixels + static_cast<size_t>(ClampI(v >> 32, hm)) * t.pitch;
    const uint32_t* r1 = t.pixels + static_cast<size_t>(ClampI((v >> 32) + 1, hm)) * t.pitch;
    if (UseAvx2()) {
      if (i1 > i0 && du >= 0 && du <= (int64_t{1} << 32) && i1 - i0 <= kChunk)
        BilinearRowByColumnsAvx2(r0, r1, uu, du, i1 - i0, fy, out + i0, cache);
      else if (i1 > i0)
        BilinearRowAvx2(r0, r1, uu, du, i1 - i0, fy, out + i0);
    } else {
      const __m128i wy0 = _mm_set1_epi16(static_cast<int16_t>(256 - fy)), wy1 = _mm_set1_epi16(static_cast<int16_t>(fy));
      for (int i = i0; i < i1; ++i, uu += du) {
        const int64_t x = uu >> 32;
        out[i] = BilinearPairs(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + x)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + x)), wy0, wy1,
                               static_cast<uint32_t>(uu >> 24) & 255);
      }
    }
  } else {
    for (int i = i0; i < i1; ++i, uu += du, vv += dv) {
      const uint32_t* r0 = t.pixels + static_cast<size_t>(vv >> 32) * t.pitch + (uu >> 32);
      const uint32_t fy = static_cast<uint32_t>(vv >> 24) & 255;
      out[i] = BilinearPairs(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0)),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + t.pitch)),
                             _mm_set1_epi16(static_cast<int16_t>(256 - fy)), _mm_set1_epi16(static_cast<int16_t>(fy)),
                             static_cast<uint32_t>(uu >> 24) & 255);
    }
  }
  clamped(i1, n);
  return out;
}

// ---- spans --------------------------------------------------------------------------------

struct Pipeline {
  const RasterTarget* target;
  const RasterTexture* tex;
  const RasterState* state;
  BlendFn blend;
  FillFn fill;  // for untextured spans of one colour without a program; may be null
  bool linear;
  // Nothing is blended (opaque or blending off): point samples that need no shading go
  // straight into the target, the X8 target's alpha set on the way.
  bool sample_into_target = false;
};

Pipeline MakePipeline(const RasterTarget& t, const RasterTexture& tex, const RasterState& s) {
  Pipeline p{&t, &tex, &s, t.x8 ? PickBlend<true>(s.kernel) : PickBlend<false>(s.kernel),
             t.x8 ? PickFill<true>(s.kernel) : PickFill<false>(s.kernel), s.filter == Filter::kLinear};
  if (tex.pixels || s.program) p.fill = nullptr;
  p.sample_into_target = !g_general && !s.program && tex.pixels && !p.linear &&
                         (s.kernel == BlendKernel::kOpaque || s.kernel == BlendKernel::kWrite);
  return p;
}

// Channels of the interpolated colours, 16.16 fixed: diffuse a, r, g, b, specular r, g, b.
constexpr int kChannels = 7;

struct SpanAttrs {
  int64_t u = 0, du = 0, v = 0, dv = 0;
  bool gouraud = false;
  uint32_t diffuse = 0xFFFFFFFF, specular = 0;
  int32_t c[kChannels] = {}, dc[kChannels] = {};
  // Point sampling along a row (dv 0): the clamped texel column of each pixel of the span,
  // or null to step u.
  const int32_t* columns = nullptr;
  // Bilinear rows of a rectangle: the columns their runs found, or null.
  LinearColumnCache* linear_columns = nullptr;
};

void RunSpan(const Pipeline& p, int y, int x, int n, const SpanAttrs& attrs) {
  // Only the stepping values change along the span; the rest is read where it lies.
  int64_t u = attrs.u, v = attrs.v;
  int32_t c[kChannels] = {};
  if (attrs.gouraud) std::memcpy(c, attrs.c, sizeof c);
  const SpanAttrs& a = attrs;
  uint32_t* dst = p.target->pixels + static_cast<size_t>(y) * p.target->pitch + x;
  if (p.fill && !a.gouraud) {
    p.fill(p.state->blend, ShadePixel(0xFFFFFFFFu, a.diffuse, a.specular), dst, n);
    return;
  }
  alignas(16) uint32_t buf[kChunk];
  alignas(16) uint32_t dif[kChunk];
  alignas(16) uint32_t spec[kChunk];
  const bool textured = p.tex->pixels != nullptr;
  const int32_t* columns = a.columns;
  while (n > 0) {
    const int m = std::min(n, kChunk);
    if (a.gouraud) {
      // Lanes b, g, r, a of the 16.16 channels; rounding, clamping and packing in one go.
      const __m128i half = _mm_set1_epi32(0x8000);
      __m128i cd = _mm_set_epi32(c[0], c[1], c[2], c[3]);
      const __m128i dd = _mm_set_epi32(a.dc[0], a.dc[1], a.dc[2], a.dc[3]);
      __m128i cs = _mm_set_epi32(0, c[4], c[5], c[6]);
      const __m128i ds = _mm_set_epi32(0, a.dc[4], a.dc[5], a.dc[6]);
      if (textured || p.state->program) {
        for (int i = 0; i < m; ++i) {
          __m128i d = _mm_srai_epi32(_mm_add_epi32(cd, half), 16);
          __m128i e = _mm_srai_epi32(_mm_add_epi32(cs, half), 16);
          __m128i p = _mm_packus_epi16(_mm_packs_epi32(d, e), _mm_setzero_si128());
          dif[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(p));
          spec[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(p, 4)));
          cd = _mm_add_epi32(cd, dd);
          cs = _mm_add_epi32(cs, ds);
        }
      } else {
        // Untextured: white x diffuse is the diffuse itself; the specular is added.
        for (int i = 0; i < m; ++i) {
          __m128i d = _mm_srai_epi32(_mm_add_epi32(cd, half), 16);
          __m128i e = _mm_srai_epi32(_mm_add_epi32(cs, half), 16);
          __m128i p = _mm_packus_epi16(_mm_packs_epi32(d, e), _mm_setzero_si128());
          buf[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_adds_epu8(p, _mm_srli_si128(p, 4))));
          cd = _mm_add_epi32(cd, dd);
          cs = _mm_add_epi32(cs, ds);
        }
      }
    }
    const uint32_t* src;
    if (p.state->program) {
      if (!a.gouraud) {
        std::fill(dif, dif + m, a.diffuse);
        std::fill(spec, spec + m, a.specular);
      }
      alignas(16) uint32_t texels[kChunk];
      SpanInput in;
      in.x = x;
      in.y = y;
      in.n = m;
      in.diffuse = dif;
      in.specular = spec;
      if (textured) {
        in.texel = p.linear ? SampleLinear(*p.tex, u, a.du, v, a.dv, m, texels)
                            : SamplePoint(*p.tex, u, a.du, v, a.dv, m, texels);
        const double shift = p.linear ? 2147483648.0 : 0.0;
        const double sw = static_cast<double>(p.tex->w) * 4294967296.0, sh = static_cast<double>(p.tex->h) * 4294967296.0;
        in.u = static_cast<float>((static_cast<double>(u) + shift) / sw);
        in.v = static_cast<float>((static_cast<double>(v) + shift) / sh);
        in.du = static_cast<float>(static_cast<double>(a.du) / sw);
        in.dv = static_cast<float>(static_cast<double>(a.dv) / sh);
      }
      p.state->program->ShadeSpan(in, buf);
      src = buf;
    } else if (textured && p.sample_into_target && !a.gouraud && a.diffuse == 0xFFFFFFFFu &&
               (a.specular & 0x00FFFFFFu) == 0) {
      const uint32_t mask = p.target->x8 ? 0xFF000000u : 0u;
      src = columns ? SampleColumns(*p.tex, v, columns, m, dst, mask) : SamplePoint(*p.tex, u, a.du, v, a.dv, m, dst, mask);
    } else if (textured) {
      src = p.linear ? SampleLinear(*p.tex, u, a.du, v, a.dv, m, buf, a.linear_columns)
            : columns ? SampleColumns(*p.tex, v, columns, m, buf, 0)
                      : SamplePoint(*p.tex, u, a.du, v, a.dv, m, buf);
      if (a.gouraud) {
        ShadeVar(src, dif, spec, buf, m);
        src = buf;
      } else if (a.diffuse != 0xFFFFFFFFu || (a.specular & 0x00FFFFFFu) != 0) {
        ShadeConst(src, a.diffuse, a.specular, buf, m);
        src = buf;
      }
    } else {
      if (!a.gouraud) {
        const uint32_t c = ShadePixel(0xFFFFFFFFu, a.diffuse, a.specular);
        std::fill(buf, buf + m, c);
      }
      src = buf;
    }
    if (src != dst) p.blend(p.state->blend, src, dst, m);
    dst += m;
    x += m;
    n -= m;
    u += a.du * m;
    v += a.dv * m;
    if (columns) columns += m;
    if (a.gouraud)
      for (int k = 0; k < kChannels; ++k) c[k] += a.dc[k] * m;
  }
}

bool Finite(const Vertex& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) < kMaxCoord && std::fabs(v.y) < kMaxCoord;
}

// Attribute planes: value(x, y) = base + dx * x + dy * y, over screen pixels.
struct Plane {
  double base = 0, dx = 0, dy = 0;
  double At(double x, double y) const { return base + dx * x + dy * y; }
};

Plane MakePlane(const Vertex* const v[3], double f0, double f1, double f2, double inv_det) {
  const double x0 = v[0]->x, y0 = v[0]->y;
  const double x1 = v[1]->x - x0, y1 = v[1]->y - y0, x2 = v[2]->x - x0, y2 = v[2]->y - y0;
  const double g1 = f1 - f0, g2 = f2 - f0;
  Plane p;
  p.dx = (g1 * y2 - g2 * y1) * inv_det;
  p.dy = (g2 * x1 - g1 * x2) * inv_det;
  p.base = f0 - p.dx * x0 - p.dy * y0;
  return p;
}

inline double Channel(uint32_t c, int shift) { return static_cast<double>((c >> shift) & 255); }
constexpr int kShifts[kChannels] = {24, 16, 8, 0, 16, 8, 0};

constexpr double kTexelScale = 4294967296.0;  // 2^32
constexpr int kPerspectiveStep = 8;
constexpr double kTexelLimit = 4503599627370496.0;  // 2^52
constexpr double kStepLimit = 17592186044416.0;  // 2^44

}  // namespace

void FillPixels(uint32_t* dst, int n, uint32_t v) {
  if (UseAvx2()) FillPixelsAvx2(dst, n, v);
  else std::fill(dst, dst + n, v);
}

void ForceBaselineForTests(bool on) { g_baseline = on; }
void ForceGeneralPathForTests(bool on) { g_general = g_baseline = on; }

RasterTexture TextureView(Surface* s) {
  RasterTexture t;
  if (!s) return t;
  t.pixels = s->ArgbPixels();
  t.pitch = s->argb_pitch();
  t.w = s->width();
  t.h = s->height();
  return t;
}

uint32_t SampleTexture(const RasterTexture& t, float u, float v, Filter f, Address a) {
  if (!t.pixels || !std::isfinite(u) || !std::isfinite(v)) return 0xFFFFFFFFu;
  const double shift = f == Filter::kLinear ? 0.5 : 0.0;
  const int64_t fu = ClampToI64((static_cast<double>(u) * t.w - shift) * kTexelScale, kTexelLimit);
  const int64_t fv = ClampToI64((static_cast<double>(v) * t.h - shift) * kTexelScale, kTexelLimit);
  auto index = [&](int64_t i, int n) -> int {
    if (a == Address::kWrap) {
      int64_t m = i % n;
      return static_cast<int>(m < 0 ? m + n : m);
    }
    return ClampI(i, n - 1);
  };
  const int64_t x = fu >> 32, y = fv >> 32;
  if (f != Filter::kLinear) return t.pixels[static_cast<size_t>(index(y, t.h)) * t.pitch + index(x, t.w)];
  const uint32_t fx = static_cast<uint32_t>(fu >> 24) & 255, fy = static_cast<uint32_t>(fv >> 24) & 255;
  const uint32_t* r0 = t.pixels + static_cast<size_t>(index(y, t.h)) * t.pitch;
  const uint32_t* r1 = t.pixels + static_cast<size_t>(index(y + 1, t.h)) * t.pitch;
  return Bilinear(r0, r1, index(x, t.w), index(x + 1, t.w), _mm_set1_epi16(static_cast<int16_t>(256 - fy)),
                  _mm_set1_epi16(static_cast<int16_t>(fy)), fx);
}

BlendKernel ClassifyBlend(const BlendState& b) {
  using F = BlendFactor;
  using O = BlendOp;
  if (!b.enable) return BlendKernel::kWrite;
  if (!b.separate_alpha) {
    if (b.op == O::kAdd && b.src == F::kOne && b.dst == F::kZero) return BlendKernel::kOpaque;
    if (b.op == O::kAdd && b.src == F::kZero && b.dst == F::kZero) return BlendKernel::kZero;
    return BlendKernel::kGeneral;
  }
  if (b.alpha_op != O::kAdd) return BlendKernel::kGeneral;
  auto is = [&](O op, F s, F d, F sa, F da) {
    return b.op == op && b.src == s && b.dst == d && b.src_alpha == sa && b.dst_alpha == da;
  };
  if (is(O::kAdd, F::kSrcAlpha, F::kInvSrcAlpha, F::kSrcAlpha, F::kOne)) return BlendKernel::kAlpha;
  if (is(O::kAdd, F::kSrcAlpha, F::kOne, F::kSrcAlpha, F::kOne)) return BlendKernel::kAdd;
  if (is(O::kRevSubtract, F::kSrcAlpha, F::kOne, F::kSrcAlpha, F::kOne)) return BlendKernel::kRevSubtract;
  if (is(O::kAdd, F::kInvDestColor, F::kZero, F::kSrcAlpha, F::kOne)) return BlendKernel::kInvert;
  if (is(O::kAdd, F::kOne, F::kZero, F::kOne, F::kZero)) return BlendKernel::kOpaque;
  if (is(O::kAdd, F::kZero, F::kOne, F::kZero, F::kInvSrcAlpha)) return BlendKernel::kDestAlphaMask;
  if (is(O::kAdd, F::kZero, F::kZero, F::kZero, F::kZero)) return BlendKernel::kZero;
  return BlendKernel::kGeneral;
}

uint32_t ShadePixel(uint32_t t, uint32_t d, uint32_t s) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t c = Div255(((t >> sh) & 255) * ((d >> sh) & 255));
    if (sh < 24) c = std::min<uint32_t>(255, c + ((s >> sh) & 255));
    out |= c << sh;
  }
  return out;
}

uint32_t BlendPixel(const BlendState& b, uint32_t src, uint32_t dst, bool x8) {
  if (x8) dst |= 0xFF000000u;
  uint32_t out;
  if (!b.enable) {
    out = src;
  } else {
    const uint32_t sa = src >> 24, da = dst >> 24;
    out = 0;
    for (int sh = 0; sh < 24; sh += 8) {
      uint32_t sc = (src >> sh) & 255, dc = (dst >> sh) & 255;
      out |= Combine(b.op, sc, dc, FactorOf(b.src, sc, sa, dc, da), FactorOf(b.dst, sc, sa, dc, da)) << sh;
    }
    BlendOp aop = b.separate_alpha ? b.alpha_op : b.op;
    BlendFactor fs = b.separate_alpha ? b.src_alpha : b.src, fd = b.separate_alpha ? b.dst_alpha : b.dst;
    out |= Combine(aop, sa, da, FactorOf(fs, sa, sa, da, da), FactorOf(fd, sa, sa, da, da)) << 24;
  }
  if (x8) out |= 0xFF000000u;
  return out;
}

bool TriangleCoverage::Setup(const Vertex& va, const Vertex& vb, const Vertex& vc, const Rect& clip) {
  if (!Finite(va) || !Finite(vb) || !Finite(vc)) return false;
  v[0] = &va;
  v[1] = &vb;
  v[2] = &vc;
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = static_cast<int64_t>(std::llround(static_cast<double>(v[i]->x) * kSub));
    Y[i] = static_cast<int64_t>(std::llround(static_cast<double>(v[i]->y) * kSub));
  }
  const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return false;
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
  }
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    e_[i] = {X[i], Y[i], X[j] - X[i], Y[j] - Y[i], 0};
    const bool top_left = e_[i].dy < 0 || (e_[i].dy == 0 && e_[i].dx > 0);
    e_[i].bias = top_left ? 0 : 1;
  }
  const int64_t ymin = std::min({Y[0], Y[1], Y[2]}), ymax = std::max({Y[0], Y[1], Y[2]});
  const int64_t xmin = std::min({X[0], X[1], X[2]}), xmax = std::max({X[0], X[1], X[2]});
  row0 = static_cast<int>(std::max<int64_t>(CeilDiv(ymin, kSub), clip.top));
  row1 = static_cast<int>(std::min<int64_t>(FloorDiv(ymax, kSub) + 1, clip.bottom));
  col0_ = static_cast<int>(std::max<int64_t>(CeilDiv(xmin, kSub), clip.left));
  col1_ = static_cast<int>(std::min<int64_t>(FloorDiv(xmax, kSub) + 1, clip.right));
  return row0 < row1 && col0_ < col1_;
}

bool TriangleCoverage::Row(int y, int* x, int* n) const {
  const int64_t py = static_cast<int64_t>(y) * kSub;
  int64_t lo = col0_, hi = col1_ - 1;
  for (const Edge& ed : e_) {
    const int64_t k = ed.dx * (py - ed.y0) + ed.dy * ed.x0;  // E(px) = k - dy * px
    if (ed.dy < 0) {
      lo = std::max(lo, CeilDiv(ed.bias - k, -ed.dy * kSub));
    } else if (ed.dy > 0) {
      hi = std::min(hi, FloorDiv(k - ed.bias, ed.dy * kSub));
    } else if (k - ed.bias < 0) {
      return false;
    }
  }
  if (lo > hi) return false;
  *x = static_cast<int>(lo);
  *n = static_cast<int>(hi - lo + 1);
  return true;
}

void DrawTriangle(const RasterTarget& t, const RasterTexture& tex, const RasterState& s, const Vertex& va,
                  const Vertex& vb, const Vertex& vc) {
  TriangleCoverage cover;
  if (!cover.Setup(va, vb, vc, t.clip)) return;
  const Vertex* const* v = cover.v;

  // Attribute planes from the unsnapped positions.
  const double det = (static_cast<double>(v[1]->x) - v[0]->x) * (static_cast<double>(v[2]->y) - v[0]->y) -
                     (static_cast<double>(v[2]->x) - v[0]->x) * (static_cast<double>(v[1]->y) - v[0]->y);
  if (det == 0) return;
  const double inv = 1.0 / det;
  const Pipeline p = MakePipeline(t, tex, s);
  const double tw = tex.pixels ? tex.w * kTexelScale : 0, th = tex.pixels ? tex.h * kTexelScale : 0;
  const double shift = p.linear ? kTexelScale * 0.5 : 0.0;
  // Vertices of unequal rhw (a perspective projection) interpolate u/w, v/w and 1/w and
  // divide; equal ones interpolate u and v directly, which is the same and exact.
  const bool perspective = tex.pixels && !(va.rhw == vb.rhw && va.rhw == vc.rhw) && va.rhw > 0 && vb.rhw > 0 &&
                           vc.rhw > 0 && std::isfinite(va.rhw) && std::isfinite(vb.rhw) && std::isfinite(vc.rhw);
  const double q0 = perspective ? v[0]->rhw : 1.0, q1 = perspective ? v[1]->rhw : 1.0, q2 = perspective ? v[2]->rhw : 1.0;
  Plane pu = MakePlane(v, v[0]->u * tw * q0, v[1]->u * tw * q1, v[2]->u * tw * q2, inv);
  Plane pv = MakePlane(v, v[0]->v * th * q0, v[1]->v * th * q1, v[2]->v * th * q2, inv);
  Plane pq = MakePlane(v, q0, q1, q2, inv);
  SpanAttrs base;
  base.gouraud = !(va.diffuse == vb.diffuse && va.diffuse == vc.diffuse && va.specular == vb.specular &&
                   va.specular == vc.specular);
  base.diffuse = va.diffuse;
  base.specular = va.specular;
  Plane pc[kChannels];
  if (base.gouraud) {
    for (int k = 0; k < kChannels; ++k) {
      auto col = [&](const Vertex* x) { return Channel(k < 4 ? x->diffuse : x->specular, kShifts[k]) * 65536.0; };
      pc[k] = MakePlane(v, col(v[0]), col(v[1]), col(v[2]), inv);
      base.dc[k] = static_cast<int32_t>(ClampToI64(pc[k].dx, 16777216.0));
    }
  }
  base.du = ClampToI64(pu.dx, kStepLimit);
  base.dv = ClampToI64(pv.dx, kStepLimit);

  for (int y = cover.row0; y < cover.row1; ++y) {
    int x, n;
    if (!cover.Row(y, &x, &n)) continue;
    if (!perspective) {
      base.u = ClampToI64(pu.At(x, y) - shift, kTexelLimit);
      base.v = ClampToI64(pv.At(x, y) - shift, kTexelLimit);
      if (base.gouraud)
        for (int k = 0; k < kChannels; ++k) base.c[k] = static_cast<int32_t>(ClampToI64(pc[k].At(x, y), 16777216.0));
      RunSpan(p, y, x, n, base);
      continue;
    }
    // Exact at every eighth pixel, straight in between.
    for (int sx = x; sx < x + n; sx += kPerspectiveStep) {
      const int len = std::min(kPerspectiveStep, x + n - sx);
      const double qa = pq.At(sx, y), qb = pq.At(sx + len, y);
      if (!(qa > 0) || !(qb > 0)) continue;
      const double ua = pu.At(sx, y) / qa, ub = pu.At(sx + len, y) / qb;
      const double wa = pv.At(sx, y) / qa, wb = pv.At(sx + len, y) / qb;
      base.u = ClampToI64(ua - shift, kTexelLimit);
      base.v = ClampToI64(wa - shift, kTexelLimit);
      base.du = ClampToI64((ub - ua) / len, kStepLimit);
      base.dv = ClampToI64((wb - wa) / len, kStepLimit);
      if (base.gouraud)
        for (int k = 0; k < kChannels; ++k) base.c[k] = static_cast<int32_t>(ClampToI64(pc[k].At(sx, y), 16777216.0));
      RunSpan(p, y, sx, len, base);
    }
  }
}

bool IsRectQuad(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
  if (a.y != b.y || c.y != d.y || a.x != c.x || b.x != d.x || a.x == b.x || a.y == c.y) return false;
  if (a.u != c.u || b.u != d.u || a.v != b.v || c.v != d.v) return false;
  if (a.diffuse != b.diffuse || a.diffuse != c.diffuse || a.diffuse != d.diffuse) return false;
  if (a.specular != b.specular || a.specular != c.specular || a.specular != d.specular) return false;
  if (a.rhw != b.rhw || a.rhw != c.rhw || a.rhw != d.rhw) return false;
  return Finite(a) && Finite(d);
}

bool DrawRectQuad(const RasterTarget& t, const RasterTexture& tex, const RasterState& s, const Vertex& a,
                  const Vertex& b, const Vertex& c, const Vertex& d) {
  if (!IsRectQuad(a, b, c, d)) return false;
  const int64_t xa = std::llround(static_cast<double>(a.x) * kSub), xb = std::llround(static_cast<double>(b.x) * kSub);
  const int64_t ya = std::llround(static_cast<double>(a.y) * kSub), yc = std::llround(static_cast<double>(c.y) * kSub);
  if (xa == xb || ya == yc) return true;  // nothing to draw
  // Left and top edges are in, right and bottom edges out.
  int x0 = static_cast<int>(std::max<int64_t>(CeilDiv(std::min(xa, xb), kSub), t.clip.left));
  int x1 = static_cast<int>(std::min<int64_t>(CeilDiv(std::max(xa, xb), kSub), t.clip.right));
  int y0 = static_cast<int>(std::max<int64_t>(CeilDiv(std::min(ya, yc), kSub), t.clip.top));
  int y1 = static_cast<int>(std::min<int64_t>(CeilDiv(std::max(ya, yc), kSub), t.clip.bottom));
  if (x0 >= x1 || y0 >= y1) return true;
  const Pipeline p = MakePipeline(t, tex, s);
  if (p.fill) {
    // One colour throughout: shaded once for the rectangle, then filled row by row.
    const uint32_t colour = ShadePixel(0xFFFFFFFFu, a.diffuse, a.specular);
    for (int y = y0; y < y1; ++y) p.fill(s.blend, colour, t.pixels + static_cast<size_t>(y) * t.pitch + x0, x1 - x0);
    return true;
  }
  const double tw = tex.pixels ? tex.w * kTexelScale : 0, th = tex.pixels ? tex.h * kTexelScale : 0;
  const double shift = p.linear ? kTexelScale * 0.5 : 0.0;
  const double dudx = (static_cast<double>(b.u) - a.u) * tw / (static_cast<double>(b.x) - a.x);
  const double dvdy = (static_cast<double>(c.v) - a.v) * th / (static_cast<double>(c.y) - a.y);
  SpanAttrs base;
  base.diffuse = a.diffuse;
  base.specular = a.specular;
  base.u = ClampToI64(a.u * tw + dudx * (x0 - static_cast<double>(a.x)) - shift, kTexelLimit);
  base.du = ClampToI64(dudx, kStepLimit);
  // Scaled point-sampled rows all read the same texel columns: found and clamped once for
  // the rectangle instead of per row. Rows that step one texel per pixel inside the texture
  // are read in place instead.
  constexpr int kMaxColumns = 2048;
  int32_t columns[kMaxColumns];
  const int64_t first = base.u >> 32, last = (base.u + base.du * (x1 - x0 - 1)) >> 32;
  const bool in_place = last - first == x1 - x0 - 1 && first >= 0 && last < tex.w;
  if (tex.pixels && !p.linear && !s.program && !g_baseline && !in_place && x1 - x0 <= kMaxColumns) {
    int64_t uu = base.u;
    for (int i = 0; i < x1 - x0; ++i, uu += base.du) columns[i] = ClampI(uu >> 32, tex.w - 1);
    base.columns = columns;
  }
  LinearColumnCache linear_columns;
  if (tex.pixels && p.linear && !g_baseline && UseAvx2()) base.linear_columns = &linear_columns;
  // Rows read in place with nothing to shade go from the texture straight to the blend.
  const bool direct = in_place && tex.pixels && !p.linear && !s.program && !g_baseline && base.diffuse == 0xFFFFFFFFu &&
                      (base.specular & 0x00FFFFFFu) == 0;
  if (base.columns) {
    // Rows of an enlarged rectangle that read the texel row the row above read have the same
    // source pixels: they are sampled and shaded once and only blended again.
    const int n = x1 - x0;
    const bool shaded = base.diffuse != 0xFFFFFFFFu || (base.specular & 0x00FFFFFFu) != 0;
    const bool copy = p.sample_into_target && !shaded;
    alignas(32) uint32_t source[kMaxColumns];
    int sampled = -1;
    for (int y = y0; y < y1; ++y) {
      const int64_t v = ClampToI64(a.v * th + dvdy * (y - static_cast<double>(a.y)) - shift, kTexelLimit);
      if (const int row = ClampI(v >> 32, tex.h - 1); row != sampled) {
        SampleColumns(tex, v, columns, n, source, copy && t.x8 ? 0xFF000000u : 0u);
        if (shaded) ShadeConst(source, base.diffuse, base.specular, source, n);
        sampled = row;
      }
      uint32_t* dst = t.pixels + static_cast<size_t>(y) * t.pitch + x0;
      if (copy) std::memcpy(dst, source, sizeof(uint32_t) * static_cast<size_t>(n));
      else p.blend(s.blend, source, dst, n);
    }
    return true;
  }
  for (int y = y0; y < y1; ++y) {
    base.v = ClampToI64(a.v * th + dvdy * (y - static_cast<double>(a.y)) - shift, kTexelLimit);
    if (direct) {
      const uint32_t* row = tex.pixels + static_cast<size_t>(ClampI(base.v >> 32, tex.h - 1)) * tex.pitch + first;
      p.blend(s.blend, row, t.pixels + static_cast<size_t>(y) * t.pitch + x0, x1 - x0);
    } else {
      RunSpan(p, y, x0, x1 - x0, base);
    }
  }
  return true;
}

void DrawLine(const RasterTarget& t, const RasterTexture& tex, const RasterState& s, const Vertex& a,
              const Vertex& b) {
  if (!Finite(a) || !Finite(b)) return;
  const Pipeline p = MakePipeline(t, tex, s);
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  const bool xmajor = std::fabs(dx) >= std::fabs(dy);
  const double from = xmajor ? a.x : a.y, to = xmajor ? b.x : b.y, span = to - from;
  int64_t i0 = static_cast<int64_t>(std::floor(from + 0.5)), i1 = static_cast<int64_t>(std::floor(to + 0.5));
  const int64_t step = i1 >= i0 ? 1 : -1;
  const double tw = tex.pixels ? tex.w * kTexelScale : 0, th = tex.pixels ? tex.h * kTexelScale : 0;
  const double shift = p.linear ? kTexelScale * 0.5 : 0.0;
  // The last pixel is drawn (lines are drawn with the last-pixel state on).
  for (int64_t i = i0;; i += step) {
    double f = span == 0 ? 0.0 : std::clamp((static_cast<double>(i) - from) / span, 0.0, 1.0);
    double minor = xmajor ? a.y + f * dy : a.x + f * dx;
    int64_t j = static_cast<int64_t>(std::floor(minor + 0.5));
    int64_t px = xmajor ? i : j, py = xmajor ? j : i;
    if (px >= t.clip.left && px < t.clip.right && py >= t.clip.top && py < t.clip.bottom) {
      SpanAttrs sa;
      uint32_t dif = 0, spec = 0;
      for (int k = 0; k < kChannels; ++k) {
        double c0 = Channel(k < 4 ? a.diffuse : a.specular, kShifts[k]);
        double c1 = Channel(k < 4 ? b.diffuse : b.specular, kShifts[k]);
        uint32_t c = static_cast<uint32_t>(std::floor(c0 + (c1 - c0) * f + 0.5));
        if (k < 4) dif |= c << kShifts[k]; else spec |= c << kShifts[k];
      }
      sa.diffuse = dif;
      sa.specular = spec;
      sa.u = ClampToI64((a.u + (static_cast<double>(b.u) - a.u) * f) * tw - shift, kTexelLimit);
      sa.v = ClampToI64((a.v + (static_cast<double>(b.v) - a.v) * f) * th - shift, kTexelLimit);
      RunSpan(p, static_cast<int>(py), static_cast<int>(px), 1, sa);
    }
    if (i == i1) break;
  }
}

}  // namespace plat::gpu
