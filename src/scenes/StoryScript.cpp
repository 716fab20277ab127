// The interpreter reads only within the text: a line ends at CR, LF or the zero byte, its
// arguments exist only inside the line, and text that ends before its "\" or its ED acts as
// ED at the zero byte.
#include "scenes/StoryScript.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FilePacFunc/FilePacFunc.h"
#include "Quillkit/AppUtil.h"
#include "Sound/soundproc.h"
#include "battle/BattleCamera.h"
#include "battle/BattleCommands.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSetup.h"
#include "battle/BattleStageData.h"
#include "battle/FrameControl.h"
#include "battle/RoundFlow.h"
#include "platform/sys/Clock.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/CharaList.h"
#include "scenes/StaffRoll.h"
#include "scenes/StoryDisplay.h"
#include "scenes/StoryTable.h"
#include "shell/AppJoystick.h"
#include "shell/SceneManager.h"

// Each call of RunStoryScript advances a story by one frame: it settles the skip input, reads
// script lines, steps the staff roll, reveals the pages and then updates the display. Reading
// waits while a page is current, an effect has wait left or a frame wait runs; RevealPages gives
// the turn back by setting current_slot to -1. RunLine carries out one command and answers with a
// Flow that decides whether another line follows in the same frame. The script state and
// StoryDisplay are shared globals, so StartStoryScript clears both through EndStory before it
// loads a text.
StoryScriptState StoryScript;

namespace {

constexpr size_t kLineMax = 1024;  // a longer line keeps its first bytes as arguments
constexpr int16_t kStoryPoseRequestPriority = 1000;

// Only kNext lets Interpret read another line in the same frame. kNextEnd has moved the cursor but
// stops until the next frame, while kStayEnd leaves the cursor on the command, which then runs
// again next frame. kReturn stops after the command has set the result itself.
enum class Flow { kNext, kNextEnd, kStayEnd, kReturn };

StoryScriptState& S() { return StoryScript; }
const char* Text() { return S().text.data(); }
// Reading past the end gives 0, so the scans below need no bounds check of their own: the zero
// stops them.
char At(size_t i) { return i < S().text.size() ? S().text[i] : 0; }

bool IsBlank(char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == 0; }

// The offset of the next line: past the end of this one and its CR LF.
size_t NextLine(size_t at) {
  while (!IsLineEnd(At(at))) ++at;
  // One CR and one LF at most are taken, so CR LF, a lone CR or a lone LF each end one line. At
  // the zero byte the offset stays put.
  if (At(at) == '\r') ++at;
  if (At(at) == '\n') ++at;
  // This counts calls, not rows of text: a page adds at most two, however many rows it has.
  ++S().line_counter;
  return at;
}

// The command line at `at` copied and zero-ended; its arguments start at the fourth byte.
struct Line {
  // The extra byte holds the zero that CopyLine writes after a line of full length.
  char bytes[kLineMax + 1] = {};
  size_t length = 0;
  // The two letters and one separator are passed over. A line of three bytes or fewer has empty
  // arguments, so its numbers all read as 0.
  const char* args() const { return length > 3 ? bytes + 3 : ""; }
};
void CopyLine(size_t at, Line* line) {
  while (!IsLineEnd(At(at)) && line->length < kLineMax) line->bytes[line->length++] = At(at++);
  line->bytes[line->length] = 0;
}

// Up to six numbers; the ones the line lacks read as 0.
struct Numbers {
  std::array<int32_t, 6> v{};
};
// The largest size a script number keeps: any number times 255 (an alpha ramp over a wait)
// or 128 (a move in battle units) stays inside int32.
constexpr int64_t kStoryNumberLimit = (1 << 23) - 1;

// Each number is read with at most `widths[i]` digits (0: any), as a "%d" list would, up
// to the first field that is no number; a larger value is held at the limit.
Numbers ReadNumbers(const char* args, const std::array<int, 6>& widths = {}) {
  // "12 -3 x7" gives 12, -3 and four zeros. Only blanks may separate the fields; a comma ends the
  // list like any other character.
  Numbers n;
  const char* p = args;
  for (size_t i = 0; i < n.v.size(); ++i) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* q = p;
    const bool negative = *q == '-';
    if (*q == '-' || *q == '+') ++q;
    int64_t value = 0;
    int digits = 0;
    // With FW's widths, "1 0203041005" splits into 1, 2, 3, 4, 10 and 5. Holding the value at the
    // limit after each digit also keeps a very long number from overflowing the int64.
    for (; *q >= '0' && *q <= '9' && (widths[i] == 0 || digits < widths[i]); ++q, ++digits)
      value = std::min(value * 10 + (*q - '0'), kStoryNumberLimit);
    if (digits == 0) break;
    n.v[i] = static_cast<int32_t>(negative ? -value : value);
    p = q;
  }
  return n;
}
// A "%s" argument, cut to its buffer.
void ReadWord(const char* args, char (&out)[kStoryArgMax]) {
  // sscanf leaves the buffer alone when there is no word, so it is emptied first. The 255 in the
  // format needs kStoryArgMax to be at least 256.
  out[0] = 0;
  std::sscanf(args, "%255s", out);
}

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// The end of a page: the "\" found by stepping over readings and whole character pairs, so
// the trail byte of a double-byte character never ends the page; or the zero byte.
size_t FindPageEnd(size_t at) {
  for (;;) {
    const char c = At(at);
    if (c == 0 || c == '\\') return at;
    if (c == '<') {
      while (At(at) != 0 && At(at) != '>') ++at;
      if (At(at) == 0) return at;
      ++at;
    } else {
      // Outside a reading each step is two bytes, and CR LF counts as one pair. Single-byte
      // characters must therefore come in pairs: in "A\" the "\" would pass as the second half of
      // a character and the search would run on.
      ++at;
      if (At(at) == 0) return at;
      ++at;
    }
  }
}

bool VoicePresent() { return SoundSlot[kVoiceSlot] != nullptr; }

// Inside a battle the voice plays for its length in frames; elsewhere the mixer is asked.
bool VoicePlaying() {
  if (!VoicePresent()) return false;
  // voice_frames starts at 0 with the voice and grows by one for each RunStoryScript call, so in a
  // battle the answer depends on frames run and not on the mixer.
  if (SceneId == kSceneBattle) return S().voice_frames < GetSeSlotLengthFrames(kVoiceSlot);
  return IsSePlaying(kVoiceSlot) != 0;
}

// The first battle character whose list number is `number`, slot 0 when none is.
BattleChara& FindBattleChara(int32_t number) {
  for (size_t slot = 0; slot < 4; ++slot) {
    BattleChara& c = BattleCharas[slot];
    if (!c.in_use) continue;
    const int32_t id = c.object.chara_no;
    const CharaListEntry* e = GetCharaListEntry(id);
    // Slots 0 and 1 compare by CharaNum1, slots 2 and 3 by CharaNum2. A character without a list
    // entry, or with -1 there, is matched by its own chara_no.
    int32_t n = e ? (slot < 2 ? e->CharaNum1 : e->CharaNum2) : -1;
    if (n == -1) n = id;
    if (n == number) return c;
  }
  // Slot 0 comes back even when it is not in use, so a caller that needs a live character tests
  // in_use again, as AC does.
  return BattleCharas[0];
}
size_t FindBattleSlot(int32_t number) {
  // The subtraction is valid because FindBattleChara returns a reference into BattleCharas itself,
  // never a copy.
  return static_cast<size_t>(&FindBattleChara(number) - BattleCharas.data());
}

}  // namespace

int32_t StoryMusicNumber(const char* word) {
  const int32_t n = std::atoi(word);
  size_t digits = 0;
  while (word[digits] >= '0' && word[digits] <= '9') ++digits;
  const char letter = word[digits];
  // "3b" gives 100 + 30 + 1 = 131. Only the last digit counts, so "03b" is 131 as well, and
  // letters after j run into the next digit's range: "3k" and "4a" are both 140. Without a letter
  // the plain number is used, and a word with no number gives 0.
  if (digits > 0 && letter >= 'a' && letter <= 'z') return 100 + 10 * (word[digits - 1] - '0') + (letter - 'a');
  return n;
}

namespace {

void PlayStoryVoice(const char* file) {
  // Returning before voice_started is set leaves the frame count at rest while a story is being
  // skipped.
  if (S().skip_mode) return;
  char path[kStoryArgMax + sizeof kStoryVoiceFolder];
  std::snprintf(path, sizeof path, "%s%s", kStoryVoiceFolder, file);
  PlayVoiceFile(path);
  S().voice_started = 1;
  S().voice_frames = 0;
}

// The slot owns its texture. The new one, which may be null, is already made when the old one is
// released, so never pass the handle the slot holds now.
void ReplaceTexture(TextureHandle* slot, TextureHandle texture) {
  if (*slot) ReleaseTextureObject(*slot);
  *slot = texture;
}

// The name without its extension, as the picture loader tries its own.
void LoadPictureSlot(const char* file) {
  char base[kStoryArgMax];
  std::snprintf(base, sizeof base, "%s", file);
  if (char* dot = std::strrchr(base, '.')) {
    // The dot is cut only when no path separator follows it, so a dot in a folder name stays.
    if (!std::strchr(dot, '\\') && !std::strchr(dot, '/')) *dot = 0;
  }
  ReplaceTexture(&StoryDisplay.picture, LoadTexture(base));
}

// XM, MD, MP and MS: the page after the command line goes into its slot; a slot out of range
// shows nothing but the page is still passed over.
void SetUpPage(char kind, const Numbers& n, size_t line_start) {
  const bool speaker = kind == 'M' || kind == 'D';  // XM, MD
  int32_t s = n.v[0];
  if (speaker) s = MirrorStorySlot(s);
  const size_t page = NextLine(line_start);
  const size_t end = FindPageEnd(page);
  // The cursor moves before the slot is checked, or the rows of a rejected page would be read as
  // commands. The rest of the line after the "\" is dropped too; at the zero byte the cursor
  // stays, and the next RunLine ends the script.
  S().cursor = At(end) == 0 ? end : NextLine(end);
  if (!InRange(s, 0, kStoryPageSlots - 1)) return;
  StoryDisplayState& d = StoryDisplay;
  StoryMessageSlot& slot = d.slots[static_cast<size_t>(s)];
  if (speaker) {
    d.focus = s;
    d.last_speaker[static_cast<size_t>(s % 2)] = s;
  }
  // A current slot holds the interpreter until RevealPages clears it. MS adds 100, so slot 3 is
  // kept as 103: RevealPages finds the slot with % 100 and ignores the hurry input from 100 up.
  S().current_slot = kind == 'S' ? s + 100 : s;
  slot.shown = 0;
  if (speaker) {
    slot.visible = 1;
    slot.style = n.v[1];
  } else if (kind == 'P') {
    slot.style = n.v[1];
  } else {
    slot.style = 0;
    // MS fills these parameters without touching the effect's code or wait, so nothing starts
    // here. WB and WC later pass on whatever effect.b holds.
    d.effect.b = n.v[2];
    d.effect.c = n.v[3];
    d.effect.d = n.v[4];
  }
  // The page alone, so the extraction stops at its end whatever follows.
  std::vector<char> text(Text() + page, Text() + end);
  text.push_back(0);
  auto shown = ExtractTextLine(text.data(), 0);
  slot.text = shown.get();
  // Ten bytes of text give a length of 5; a CR LF takes one unit of the reveal like a character.
  slot.length = static_cast<int32_t>(slot.text.size() / 2);
  ReplaceTexture(&d.message_textures[static_cast<size_t>(s)], MakeStoryMessageTexture(text.data(), text.data() + text.size() - 1));
  if (speaker) slot.since_full = 0;
}

void PrepareFaceAlternation(const Numbers& n) {
  const int32_t s = MirrorStorySlot(n.v[0]);
  if (!InRange(s, 0, kStoryFaceSlots - 1)) return;
  StoryFaceAlternation& a = StoryDisplay.alternation[static_cast<size_t>(s)];
  // The fresh value clears active, toggles and counter from an earlier FW; loaded = 0 then marks
  // this one as pending.
  a = StoryFaceAlternation{};
  a.loaded = 0;
  a.face = n.v[1];
  a.expression = n.v[2];
  a.slot = s;
  a.interval = n.v[3];
  a.limit = n.v[4];
  a.delay = n.v[5];
}

// ED keeps its place in the text, so this runs again each frame. Under a staff roll, end_state
// lets the closing of the lower window start only once: 1 means it was started here, 2 that no
// window was up. Any nonzero value also lets StepStaffRoll pass on the hurry input.
void EndScript(uint32_t* result) {
  StoryDisplayState& d = StoryDisplay;
  if (!S().staff_roll_running) {
    *result = kStoryEnded;
    return;
  }
  StaffRollEndAllowed = 1;
  if (S().end_state != 0) return;
  if (d.lower_up) {
    StartStoryEffect(kEffectLowerWindow, 0, d.effect.c);
    d.focus = kStoryNoFocus;
    S().end_state = 1;
  } else {
    S().end_state = 2;
  }
}

// One line at the cursor; the cursor moves by the command's flow.
Flow RunLine(const StoryInput& input, uint32_t* result, bool* loop) {
  size_t at = S().cursor;
  while (IsBlank(At(at))) ++at;
  S().cursor = at;
  const char c0 = At(at);
  if (c0 == 0) {  // the text ended without ED: it ends here
    EndScript(result);
    return Flow::kStayEnd;
  }
  // A command that does not call this stays at the cursor and runs again next frame, which is how
  // TS, KW and ED wait.
  auto next = [&] { S().cursor = NextLine(at); };
  const char c1 = At(at + 1);
  if (c0 == '/' || c0 == ';' || !(c0 >= 'A' && c0 <= 'Z') || !(c1 >= 'A' && c1 <= 'Z')) {
    next();
    return Flow::kNext;
  }
  Line line;
  CopyLine(at, &line);
  const char* args = line.args();
  const Numbers n = ReadNumbers(args);
  StoryDisplayState& d = StoryDisplay;
  auto slot_at = [&](int32_t s, int32_t hi) -> StoryMessageSlot* {
    return InRange(s, 0, hi) ? &d.slots[static_cast<size_t>(s)] : nullptr;
  };
  // Both letters are known to be A to Z here, so they pack cleanly: "AF" becomes 0x4146. The cmd
  // lambda packs the case labels the same way at compile time.
  const uint16_t code = static_cast<uint16_t>((c0 << 8) | c1);
  auto cmd = [](const char* s) { return static_cast<uint16_t>((s[0] << 8) | s[1]); };
  char word[kStoryArgMax];

  switch (code) {
    case cmd("AF"): {
      if (InRange(n.v[0], 0, kStoryFaceSlots - 1)) {
        char colour[64], alpha[64];
        std::snprintf(colour, sizeof colour, "%sac_face%02d_00.bmp", kStoryActFaceFolder, n.v[1]);
        std::snprintf(alpha, sizeof alpha, "%sac_face%02d_m.bmp", kStoryActFaceFolder, n.v[1]);
        ReplaceTexture(&d.faces[static_cast<size_t>(n.v[0])], LoadColorAlphaTexture(colour, alpha));
      }
      next();
      return Flow::kNext;
    }
    case cmd("AC"): {
      BattleChara& ch = FindBattleChara(n.v[2]);
      if (ch.in_use) {
        // 0 only posts a request; any other value switches the pattern at once, from its first
        // frame.
        if (n.v[0] == 0) {
          ch.object.pattern_request = static_cast<uint16_t>(n.v[1]);
        } else {
          ch.object.pattern = static_cast<uint32_t>(n.v[1]);
          ch.object.frame = 0;
          SetPattern(&ch.object);
          EnterFrame(&ch.object);
        }
      }
      next();
      return Flow::kNext;
    }
    case cmd("XA"): {
      // 0 means the local player's side and anything else the opposite one: with LocalPlayerSide
      // 1, "XA 0" takes slot 1 and "XA 1" slot 0.
      const size_t side = n.v[0] == 0 ? LocalPlayerSide : 1u - LocalPlayerSide;
      BattleChara& ch = BattleCharas[side & 1u];
      // A request already stored with priority 1000 or more is kept, and the line is passed over.
      if (ch.in_use && StoredRequestPriority(&ch.object) < kStoryPoseRequestPriority) {
        ch.object.pattern_request = static_cast<uint16_t>(n.v[1]);
        ch.object.pattern_request_priority = kStoryPoseRequestPriority;
        ch.object.request_consumed = 0;
      }
      next();
      return Flow::kNextEnd;
    }
    case cmd("CO"): {
      BattleChara& ch = FindBattleChara(n.v[2]);
      // The x move is mirrored for side 1: a script move of 10 becomes -10 * 128 = -1280 units
      // there. The y move is the same on both sides.
      const int32_t dx = LocalPlayerSide == 1 ? -n.v[0] : n.v[0];
      ch.object.x += dx * 128;
      ch.object.y += n.v[1] * 128;
      next();
      return Flow::kNext;
    }
    case cmd("CD"): {
      // Numbers from 50 up name the same character as the number less 50, so 6 and 56 act alike,
      // and both also switch draw_effects.
      const int32_t number = n.v[0] >= 50 ? n.v[0] - 50 : n.v[0];
      StoryCharaVisible[FindBattleSlot(number)] = static_cast<uint8_t>(n.v[1] != 0);
      if (number == 6) StoryBattleOverrides.draw_effects = static_cast<uint8_t>(n.v[1] != 0);
      next();
      return Flow::kNext;
    }
    case cmd("BD"):
      StoryBattleOverrides.draw_battle = static_cast<uint8_t>(n.v[0] != 0);
      next();
      return Flow::kNext;
    case cmd("CM"):
      StartCameraDescent(n.v[0]);
      next();
      return Flow::kNext;
    case cmd("CZ"):
      StartStoryZoom(n.v[0]);
      next();
      return Flow::kNext;
    case cmd("YS"):
      d.quake.ys_counter = 30;
      d.quake.ys_amplitude = n.v[0];
      next();
      return Flow::kNext;
    case cmd("QS"):
      d.quake.state = 1;
      d.quake.amplitude = n.v[0];
      d.quake.axis = 0;
      next();
      return Flow::kNext;
    case cmd("QE"):
      // Only a running quake may die away; without the test, QE with no quake would put the state
      // at 2.
      if (d.quake.state != 0) d.quake.state = 2;
      next();
      return Flow::kNext;
    case cmd("TS"):
      if (BattleWipeProgress() < 1.0f) return Flow::kStayEnd;
      next();
      return Flow::kNext;
    case cmd("BP"): {
      ReadWord(args, word);
      const int32_t music = StoryMusicNumber(word);
      // A 0 leaves the current music playing. Otherwise it stops first, so a stream that fails to
      // open leaves silence.
      if (music != 0) {
        StopBgm();
        if (OpenBgmStream(music)) PlayBgm();
      }
      next();
      return Flow::kNext;
    }
    case cmd("BS"):
      if (n.v[0] == 0) {
        StopBgm();
      } else {
        StartStoryEffect(kEffectMusicFade, 0, 0);
        *loop = false;
      }
      next();
      return Flow::kNext;
    case cmd("SE"):
      ReadWord(args, word);
      PlayStoryVoice(word);
      next();
      return Flow::kNext;
    case cmd("GB"):
      if (InRange(n.v[0], 0, 99)) ChangeStoryBackground(n.v[0], true);
      next();
      return Flow::kNextEnd;
    case cmd("GI"):
      // The number is kept only when the data loaded. SkipStoryScript uses it to switch the
      // background at a GF.
      if (InRange(n.v[0], 0, 99) && LoadBgDataFile(n.v[0], 1)) d.pending_background = n.v[0];
      next();
      return Flow::kNext;
    case cmd("GF"):
      CaptureStoryBackground();
      next();
      return Flow::kNextEnd;
    case cmd("GW"): {
      char name[64];
      std::snprintf(name, sizeof name, "%swindow%02d", kStoryWindowFolder, std::atoi(args));
      ReplaceTexture(&d.window, LoadTexture(name));
      next();
      return Flow::kNext;
    }
    case cmd("GC"):
      next();
      return Flow::kNextEnd;
    case cmd("LB"):
      ReadWord(args, word);
      LoadPictureSlot(word);
      next();
      return Flow::kNextEnd;
    case cmd("LF"): {
      int ignored0 = 0, ignored1 = 0;
      word[0] = 0;
      // The name is the third field; the two numbers before it are read only to get past them.
      std::sscanf(args, "%d %d %255s", &ignored0, &ignored1, word);
      LoadPictureSlot(word);
      next();
      return Flow::kNextEnd;
    }
    case cmd("XH"):
      ChangeEndingPicture(n.v[0], true);
      next();
      return Flow::kNextEnd;
    case cmd("CS"):
      d.ending_display = n.v[1] != 0;
      next();
      return Flow::kNextEnd;
    case cmd("EF"):
      StartStoryEffect(n.v[0], n.v[1], n.v[2], n.v[3], n.v[4], n.v[5]);
      next();
      return Flow::kNextEnd;
    case cmd("XY"):
      StartStoryEffect(kEffectShake, n.v[0], n.v[1]);
      next();
      return Flow::kNextEnd;
    case cmd("FD"):
    case cmd("WD"):
    case cmd("WB"):
    case cmd("WC"): {
      // FD and WD set the direction parameter themselves, while WB and WC repeat the one stored in
      // the effect.
      const int32_t b = code == cmd("FD") ? 0 : code == cmd("WD") ? 1 : d.effect.b;
      StartStoryEffect(kEffectUpperWindow, b, 20);
      next();
      // FD and WC go straight on to the next line, before any wait of the effect is looked at; WD
      // and WB stop for the frame first.
      return code == cmd("FD") || code == cmd("WC") ? Flow::kNext : Flow::kNextEnd;
    }
    case cmd("XW"):
      StartStoryEffect(kEffectLowerWindow, n.v[0], n.v[1]);
      // From here on MirrorStorySlot returns slots unchanged. No command sets this back; EndStory
      // does with its fresh display state.
      d.mirror_off = 1;
      next();
      return Flow::kNextEnd;
    case cmd("XC"):
      d.layer_on = d.layer_on ? 0 : 1;
      next();
      return Flow::kNextEnd;
    case cmd("WI"):
      if (StoryMessageSlot* s = slot_at(n.v[0], kStoryMessageSlots - 1)) {
        s->visible = 1;
        s->x = n.v[1];
        s->y = n.v[2];
        s->shown = 0;
      }
      next();
      return Flow::kNext;
    case cmd("WS"):
      if (StoryMessageSlot* s = slot_at(n.v[0], kStoryMessageSlots - 1)) s->visible = n.v[1] != 0;
      next();
      return Flow::kNextEnd;
    case cmd("MC"):
      if (StoryMessageSlot* s = slot_at(n.v[0], kStoryMessageSlots - 1)) s->visible = 0;
      next();
      return Flow::kNextEnd;
    // The slot is mirrored here, while WI, WS and MC take it as written.
    case cmd("MX"):
      if (StoryMessageSlot* s = slot_at(MirrorStorySlot(n.v[0]), kStoryMessageSlots - 1)) s->scale = n.v[1];
      next();
      return Flow::kNext;
    case cmd("XM"):
    case cmd("MD"):
    case cmd("MP"):
    case cmd("MS"):
      SetUpPage(c1, n, at);
      return Flow::kNextEnd;
    case cmd("FC"):
      ChangeStoryFace(MirrorStorySlot(n.v[0]), n.v[1], n.v[2]);
      next();
      return Flow::kNextEnd;
    case cmd("FW"):
      // The slot, then five fields of two digits each.
      PrepareFaceAlternation(ReadNumbers(args, {0, 2, 2, 2, 2, 2}));
      next();
      return Flow::kNext;
    case cmd("FS"):
      StoryFaceOff(MirrorStorySlot(n.v[0]), n.v[1], n.v[2]);
      next();
      return Flow::kNextEnd;
    case cmd("FG"):
      if (StoryMessageSlot* s = slot_at(MirrorStorySlot(n.v[0]), kStoryFaceSlots - 1)) s->silhouette = n.v[1] != 0;
      next();
      return Flow::kNext;
    case cmd("FI"):
      if (InRange(n.v[0], 0, kStoryFaceSlots - 1)) d.face_flags[static_cast<size_t>(n.v[0])] = 0;
      next();
      return Flow::kNext;
    case cmd("RT"):
    case cmd("WT"):
    case cmd("XP"):
      next();
      return Flow::kNextEnd;
    case cmd("SW"):
    case cmd("NP"):
      // "SW 3" lets three frames pass without reading, and the line after it runs on the fourth. A
      // negative count would move away from 0 and never end, so it becomes 0.
      S().frame_wait = std::max(n.v[0], 0);
      next();
      return Flow::kNextEnd;
    case cmd("KW"):
      if (!input.advance) return Flow::kStayEnd;
      next();
      return Flow::kNextEnd;
    case cmd("XR"): {
      float speed = 0;
      std::sscanf(args, "%f", &speed);
      // A second XR while the roll runs changes nothing. A speed that is missing, zero or negative
      // keeps the one already in StaffRoll.
      if (!S().staff_roll_running) {
        ResetStaffRoll();
        LoadStaffRoll();
        if (speed > 0.0f) StaffRoll.speed = speed;
        S().staff_roll_running = 1;
      }
      next();
      return Flow::kNextEnd;
    }
    case cmd("ED"):
      EndScript(result);
      return Flow::kStayEnd;
    case cmd("BT"):
      *result = kStoryLeave;
      return Flow::kReturn;
    case cmd("BC"):
      // While the staff roll runs the script waits here; in a battle the command is simply passed
      // over.
      if (S().staff_roll_running) return Flow::kStayEnd;
      if (SceneId == kSceneBattle) {
        next();
        return Flow::kNextEnd;
      }
      RequestScene(kSceneNextStage);
      // This empties the script text, so the cursor must not be used afterwards. The result
      // belongs to RunStoryScript and is not touched by the clearing.
      EndStory();
      plat::Sleep(50);
      *result = kStoryLeave;
      return Flow::kReturn;
    default:  // FL, BI, CG, NS, VP, an unknown G command and any unknown command
      next();
      return Flow::kNext;
  }
}

void Interpret(const StoryInput& input, uint32_t* result) {
  bool loop = true;
  while (loop && IsStoryScriptLoaded()) {
    const Flow flow = RunLine(input, result, &loop);
    if (flow != Flow::kNext) return;
  }
}

void RevealPages(const StoryInput& input) {
  StoryScriptState& s = S();
  const int32_t current = s.current_slot;
  for (int k = 0; k < kStoryPageSlots; ++k) {
    StoryMessageSlot& slot = StoryDisplay.slots[static_cast<size_t>(k)];
    // All ten slots gain one unit every third frame, not just the current one, so a page of 20
    // units takes about 60 frames.
    if (input.active && s.frame_counter % 3 == 0) slot.shown = std::min(slot.shown + 1, slot.length);
    if (current < 0 || k != current % 100) continue;
    const bool hurried = s.hurry && current < 100;
    if (slot.shown < slot.length) {
      // The press that completes the text cannot also close the page, because the loop moves on;
      // closing takes input in a later frame.
      if (input.advance || hurried) slot.shown = slot.length;
      continue;
    }
    // The count stands still while the voice plays, so an untouched page stays up for more than
    // kPageEndFrames after both text and voice are done.
    if (!VoicePlaying()) ++slot.since_full;
    const bool pressed = !IsVoicePending() && (input.advance || hurried);
    if (slot.since_full > kPageEndFrames || pressed) {
      FreeStoryVoice();
      // This frees the interpreter, which has already had its turn this frame, so the next line is
      // read in the next frame at the earliest.
      s.current_slot = -1;
      slot.shown = slot.length;
    }
  }
}

void StepStaffRoll(const StoryInput& input, uint32_t* result) {
  StoryScriptState& s = S();
  uint32_t word = 0;
  // Once the logo is shown only the advance input counts. Before that a skip runs the rest of the
  // script silently, and hurry counts only after the script has reached its end.
  if (StaffRollLogoShown) {
    if (input.advance) word = 1;
  } else if (input.skip) {
    s.skip_mode = 1;
    FreeStoryVoice();
    SkipStoryScript();
    StoryDisplay.focus = kStoryNoFocus;
    word = 1;
  } else if (input.hurry && s.end_state != 0) {
    word = 0x80000000u;
  }
  StaffRollInput = word;
  UpdateStaffRoll();
  DrawStaffRoll();
  if (StaffRollFinished) *result = kStoryLeave;
}

}  // namespace

int32_t MirrorStorySlot(int32_t slot) {
  if (LocalPlayerSide != 1 || StoryDisplay.mirror_off) return slot;
  // This swaps 0 with 1 and 2 with 3, but 4 becomes 5, past the last face slot. Check the range
  // after mirroring, as SetUpPage and PrepareFaceAlternation do, not before.
  return slot ^ 1;
}

bool IsStoryScriptLoaded() { return !S().text.empty(); }

void SetStoryScriptText(const char* text, size_t size) {
  S().text.assign(text, text + size);
  // The added zero makes even an empty file count as loaded; its first line then ends the script.
  S().text.push_back(0);
  S().cursor = 0;
}

uint32_t RunStoryScript(const StoryInput& given) {
  StoryScriptState& s = S();
  StoryInput input = given;
  uint32_t result = kStoryRunning;
  if (IsStoryScriptLoaded()) {
    if (input.skip && !input.no_skip && s.skip_state == kSkipNone) s.skip_state = kSkipRequested;
    s.hurry = input.hurry;
    // The request turns into the fade in the same frame. Sixteen frames then add 1/16 each, and
    // the frame after them reports kStorySkipped, on every call until the story is ended.
    if (s.skip_state == kSkipNone) {
      if (input.active) ++s.frame_counter;
    } else if (s.skip_state == kSkipRequested) {
      s.skip_state = kSkipFading;
      s.skip_fade = 0;
      FreeStoryVoice();
    } else if (s.skip_fade < 1.0f) {
      s.skip_fade = std::min(s.skip_fade + 1.0f / 16.0f, 1.0f);
    } else {
      result = kStorySkipped;
    }
    // Once asked for, the skip stays on for the staff roll even after the button is released.
    if (s.skip_state != kSkipNone) input.skip = 1;
    if (s.current_slot == -1 && StoryDisplay.effect.wait == 0 && input.active) {
      if (s.frame_wait != 0) {
        --s.frame_wait;
      } else {
        Interpret(input, &result);
      }
    }
  }
  if (s.voice_started) ++s.voice_frames;
  if (s.staff_roll_running) StepStaffRoll(input, &result);
  // This and the display update run without a script too, for example right after BC has ended the
  // story. They come last so that a page set up in this frame is already drawn in it.
  RevealPages(input);
  UpdateStoryDisplay();
  return result;
}

uint32_t SkipStoryScript() {
  if (!IsStoryScriptLoaded()) return 0;
  StoryScriptState& s = S();
  StoryDisplayState& d = StoryDisplay;
  // Only lines that change the background or the ending picture take effect, without fades; the
  // rest are passed over. The walk stops at the first GB, at ED or at the zero byte.
  for (;;) {
    size_t at = s.cursor;
    while (IsBlank(At(at))) ++at;
    s.cursor = at;
    const char c0 = At(at), c1 = At(at + 1);
    if (c0 == 0) {
      s.end_state = 1;
      return 1;
    }
    if (c0 == 'E' && c1 == 'D') {
      if (s.end_state == 0) StartStoryEffect(kEffectLowerWindow, 0, d.effect.c);
      d.focus = kStoryNoFocus;
      s.end_state = 1;
      return 1;
    }
    Line line;
    CopyLine(at, &line);
    const Numbers n = ReadNumbers(line.args());
    s.cursor = NextLine(at);
    if (c0 == 'G' && c1 == 'B') {
      if (InRange(n.v[0], 0, 99)) ChangeStoryBackground(n.v[0], false);
      // The cursor is already past the GB line, so another call goes on from there. With end_state
      // set, a later ED no longer starts the window effect.
      s.end_state = 1;
      return 1;
    }
    if (c0 == 'G' && c1 == 'F') {
      // In normal play GF captures the screen; here the background that GI loaded is switched in
      // directly.
      if (d.pending_background >= 0) ChangeStoryBackground(d.pending_background, false);
    } else if (c0 == 'G' && c1 == 'I') {
      if (InRange(n.v[0], 0, 99) && LoadBgDataFile(n.v[0], 1)) d.pending_background = n.v[0];
    } else if (c0 == 'X' && c1 == 'H') {
      ChangeEndingPicture(n.v[0], false);
    }
  }
}

void FreeStoryVoice() {
  StopVoice();
  S().voice_started = 0;
  S().voice_frames = 0;
}

void EndStory() {
  StoryScriptState& s = S();
  if (s.staff_roll_running) {
    ReleaseStaffRoll();
    s.staff_roll_running = 0;
  }
  ResetStoryDisplayState();
  FreeStoryVoice();
  // The textures must be released before StoryDisplay is overwritten below, because their handles
  // are kept in it and would be lost.
  ReleaseStoryTextures();
  // A story leaves nothing behind in the battle state: the next battle starts from the same
  // interpreter and display whatever story this machine showed before, so two peers of a
  // network game, and a replay and its recording, hash alike.
  s = StoryScriptState{};
  StoryDisplay = StoryDisplayState{};
}

int StartStoryScript(const char* path) {
  // The old story is gone even when the new file cannot be loaded and 0 is returned.
  // InitStoryDisplay has to come after this, or its work would be cleared.
  EndStory();
  uint32_t size = 0;
  char* text = path ? LoadFileToMemory(path, &size) : nullptr;
  if (!text) return 0;
  SetStoryScriptText(text, size);
  // SetStoryScriptText has made its own copy, so the file buffer can go.
  FreeBuffer(text);
  InitStoryDisplay();
  return 1;
}
