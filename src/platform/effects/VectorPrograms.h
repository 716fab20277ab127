// The pixel programs that most of a frame's shaded pixels go through, in two forms that
// write the same bytes for the same span: the scalar reference, and an AVX2 form that runs
// the scalar's float operations in the scalar's order on eight pixels at once. The
// techniques' table runs the AVX2 form where the processor has it.
#pragma once

#include "platform/effects/Program.h"

namespace plat::fx {

struct ProgramForms {
  SpanProgram box;   // TecCharaDraw: a 2x2 box of taps
  SpanProgram tent;  // TecCharaDrawEx: a 3x3 tent of taps
  SpanProgram edge;  // TecCharaDraw_Edge: the box over an outline
  // TecSakuraBloom_Update's passes: the glow buffer `src` blurred by five taps.
  using GlowBlur = void (*)(const PassInputs& in, const Span& s, uint32_t* out, const Sampler& src);
  GlowBlur glow_blur;

  // The same programs' colours before the vertex colours and the rounding to bytes: where
  // the two forms' sums part by one unit in the last place, bytes seldom show it.
  using Colours = void (*)(const PassInputs& in, const Span& s, C4* out);
  Colours box_colours, tent_colours, edge_colours;
  using GlowColours = void (*)(const PassInputs& in, const Span& s, C4* out, const Sampler& src);
  GlowColours glow_colours;
};

const ProgramForms& ScalarForms();
// Null where the processor lacks AVX2.
const ProgramForms* Avx2Forms();
// Makes the techniques run the scalar forms (benchmarks compare the two through the device).
void UseScalarForms(bool on);

}  // namespace plat::fx
