// What a story shows: the speakers' faces and name plates, the message windows with their
// pages revealed character by character, the stage background or an ending picture, the
// screen effects, and the camera, zoom and quake values a story hands to the battle camera.
// The interpreter writes this state; UpdateStoryDisplay steps the running effect and queues
// the frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Quillkit/D3D_Tools.h"

constexpr int kStoryMessageSlots = 20;
constexpr int kStoryPageSlots = 10;  // the reveal and the drawing use the first ten
constexpr int kStoryFaceSlots = 5;
constexpr int32_t kStoryNoFocus = -1;
constexpr int32_t kStoryWindowFocus = -2;  // the window fades own the focus
constexpr int32_t kStoryUnset = 30000;      // ending picture and background before the first
constexpr int32_t kStoryCameraHeight = -47552;
constexpr int kStoryTextureWidth = 1024;
constexpr int kStoryTextureHeight = 512;
constexpr int kStoryRubyRow = 256;

constexpr char kStoryFaceFolder[] = ".\\story\\st_face\\";
constexpr char kStoryNameFolder[] = ".\\story\\st_name\\";
constexpr char kStoryActFaceFolder[] = ".\\story\\ac_face\\";
constexpr char kStoryWindowFolder[] = ".\\story\\window\\";
constexpr char kStoryBandGraphic[] = ".\\story\\window\\st_win00";
constexpr char kEndingPictureFolder[] = ".\\grp\\ending\\ed_bg\\";
constexpr char kFontExGraphic[] = ".\\grp\\FontEx00";

// Screen effect codes.
enum : int32_t {
  kEffectNone = -1,
  kEffectTint = 0,
  kEffectShake = 1,
  kEffectCrossFade = 30000,
  kEffectPause = 30001,
  kEffectBgCrossFade = 30002,
  kEffectCaptureFade = 30010,
  kEffectPictureCrossFade = 30012,
  kEffectInert = 40002,
  kEffectUpperWindow = 50000,
  kEffectLowerWindow = 50001,
  kEffectMusicFade = 60000,
};

// Draw buckets of the main queue.
enum : uint32_t {
  kStoryPictureBucket = 257,
  kStoryCaptureBucket = 271,
  kStoryFaceLayerBucket = 716,  // window bands
  kStoryShadowBucket = 717,
  kStoryGlyphBucket = 718,
  kStoryTintBucket = 726,
};

struct StoryMessageSlot {
  uint32_t visible = 0;
  int32_t x = 0, y = 0;
  int32_t shown = 0;
  int32_t since_full = 0;
  int32_t length = 0;  // two-byte units
  int32_t face_index = -1;
  uint32_t silhouette = 0;
  uint32_t face_on = 0;
  int32_t style = 0;  // 2: both sides' faces lit while this slot has the focus
  int32_t scale = 0;  // percent; 0 and 100 mean 100
  std::string text;   // readings removed, CR LF kept
};

// A face that alternates with a second picture (FW), ready for the next face change.
struct StoryFaceAlternation {
  uint32_t loaded = 1;  // 1: nothing pending
  uint32_t active = 0;
  int32_t face = 0, expression = 0, slot = 0;
  int32_t limit = 0, toggles = 0, delay = 0, interval = 0, counter = 0;
};

struct StoryEffect {
  int32_t code = kEffectNone;
  int32_t b = 0, c = 0, d = 0, e = 0, f = 0;
  int32_t wait = 0, initial_wait = 0;
  int32_t saved_volume = 0;
};

struct StoryQuake {
  int32_t ys_counter = 0, ys_amplitude = 0;
  int32_t state = 0;  // swelling quake: 0 off, 1 swelling, 2 dying
  float angle = 0;
  int32_t amplitude = 0, axis = 0, period = 0, counter = 0;
};

struct StoryDisplayState {
  std::array<StoryMessageSlot, kStoryMessageSlots> slots{};
  std::array<TextureHandle, kStoryPageSlots> message_textures{};
  std::array<TextureHandle, kStoryFaceSlots> faces{}, alternate_faces{}, name_plates{};
  std::array<uint8_t, kStoryFaceSlots> face_flags{};  // bit 0 face, bit 1 name plate
  std::array<StoryFaceAlternation, kStoryFaceSlots> alternation{};
  std::array<float, kStoryFaceSlots> dim{};
  int32_t focus = kStoryNoFocus;
  std::array<int32_t, 2> last_speaker{};
  TextureHandle window = nullptr;
  TextureHandle band = nullptr;
  TextureHandle font_ex = nullptr;
  TextureHandle picture = nullptr, second_picture = nullptr;
  std::array<TextureHandle, 2> ending_pictures{};
  int32_t ending_index = kStoryUnset;
  uint32_t ending_display = 0;
  int32_t background_toggle = kStoryUnset;
  uint32_t background_on = 0;
  int32_t pending_background = -1;
  TextureHandle capture = nullptr;
  StoryEffect effect;
  uint32_t tint = 0;
  int32_t shake_x = 0, shake_y = 0;
  int32_t upper_alpha = 0, lower_alpha = 0;
  uint32_t lower_up = 0;
  uint32_t layer_on = 1;
  uint32_t mirror_off = 0;
  float descent_frames = 0, descent_angle = 0;
  // The zoom itself and its override flag are the battle camera's forced zoom.
  float zoom_angle = 0, zoom_frames = 0;
  // The quakes shake the battle camera through its story pan: two offsets and the phase flag.
  StoryQuake quake;
};
extern StoryDisplayState StoryDisplay;

// For the battle state walk: a scripted round shows and shakes through these. Textures count
// as present or absent; a slot's page text is read again from the script at its cursor.
template <class V>
void VisitFields(V& v, StoryMessageSlot& s) {
  v("visible", s.visible);
  v("x", s.x);
  v("y", s.y);
  v("shown", s.shown);
  v("since_full", s.since_full);
  v("length", s.length);
  v("face_index", s.face_index);
  v("silhouette", s.silhouette);
  v("face_on", s.face_on);
  v("style", s.style);
  v("scale", s.scale);
}
template <class V>
void VisitFields(V& v, StoryFaceAlternation& a) {
  v("loaded", a.loaded);
  v("active", a.active);
  v("face", a.face);
  v("expression", a.expression);
  v("slot", a.slot);
  v("limit", a.limit);
  v("toggles", a.toggles);
  v("delay", a.delay);
  v("interval", a.interval);
  v("counter", a.counter);
}
template <class V>
void VisitFields(V& v, StoryEffect& e) {
  v("code", e.code);
  v("b", e.b);
  v("c", e.c);
  v("d", e.d);
  v("e", e.e);
  v("f", e.f);
  v("wait", e.wait);
  v("initial_wait", e.initial_wait);
  v("saved_volume", e.saved_volume);
}
template <class V>
void VisitFields(V& v, StoryQuake& q) {
  v("ys_counter", q.ys_counter);
  v("ys_amplitude", q.ys_amplitude);
  v("state", q.state);
  v("angle", q.angle);
  v("amplitude", q.amplitude);
  v("axis", q.axis);
  v("period", q.period);
  v("counter", q.counter);
}
template <class V>
void VisitFields(V& v, StoryDisplayState& d) {
  v("slots", d.slots);
  v.DataRef("message_textures", d.message_textures);
  v.DataRef("faces", d.faces);
  v.DataRef("alternate_faces", d.alternate_faces);
  v.DataRef("name_plates", d.name_plates);
  v("face_flags", d.face_flags);
  v("alternation", d.alternation);
  v("dim", d.dim);
  v("focus", d.focus);
  v("last_speaker", d.last_speaker);
  v.DataRef("window", d.window);
  v.DataRef("band", d.band);
  v.DataRef("font_ex", d.font_ex);
  v.DataRef("picture", d.picture);
  v.DataRef("second_picture", d.second_picture);
  v.DataRef("ending_pictures", d.ending_pictures);
  v("ending_index", d.ending_index);
  v("ending_display", d.ending_display);
  v("background_toggle", d.background_toggle);
  v("background_on", d.background_on);
  v("pending_background", d.pending_background);
  v.DataRef("capture", d.capture);
  v.Record("effect", d.effect);
  v("tint", d.tint);
  v("shake_x", d.shake_x);
  v("shake_y", d.shake_y);
  v("upper_alpha", d.upper_alpha);
  v("lower_alpha", d.lower_alpha);
  v("lower_up", d.lower_up);
  v("layer_on", d.layer_on);
  v("mirror_off", d.mirror_off);
  v("descent_frames", d.descent_frames);
  v("descent_angle", d.descent_angle);
  v("zoom_angle", d.zoom_angle);
  v("zoom_frames", d.zoom_frames);
  v.Record("quake", d.quake);
}

void InitStoryDisplay();
void ResetStoryDisplayState();
void ReleaseStoryTextures();
// Frees the message textures and page texts of all slots (the battle drops a story's pages).
void FreeStoryMessageTexture();
// Renders the page text at `page` (up to its "\") into a new message texture; null without
// the large font.
TextureHandle MakeStoryMessageTexture(const char* page, const char* end);
// Stores code and parameters and sets the wait the code takes.
void StartStoryEffect(int32_t code, int32_t b, int32_t c, int32_t d = 0, int32_t e = 0, int32_t f = 0);
void ApplyStoryEffect();
void StepStoryEffect();
void UpdateStoryDisplay();
// The battle camera of the frame: held at the height a story script sets, else following the
// fighters.
void UpdateStoryBattleCamera();

// Display commands of the interpreter.
void ChangeStoryBackground(int32_t stage, bool fade);
void CaptureStoryBackground();
void ChangeEndingPicture(int32_t n, bool fade);
void ChangeStoryFace(int32_t slot, int32_t face, int32_t expression);
void StoryFaceOff(int32_t slot, int32_t b, int32_t c);
void StartCameraDescent(int32_t frames);
void StartStoryZoom(int32_t frames);
// The face the alternation shows this frame (the alternate while its toggle count is even).
TextureHandle StepFaceAlternation(int slot);
