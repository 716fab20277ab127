// The input manager: devices read once per frame, then each player's raw state built from
// the key configuration (controllers) and the fixed keyboard layouts (players 1 and 2).
#include "shell/InputManager.h"

#include "Windows/KeyConfig.h"
#include "platform/input/KeyCodes.h"

// Turns controllers and the keyboard into one raw pad state for each player. Poll must run once
// per frame: it reads the devices, works out presses and releases against the previous poll, and
// maps controller input through each player's key configuration record into entries_. GetPadState
// then merges an entry with the fixed keyboard layouts, which serve the first two players only. A
// device that cannot be read is acquired again and does not end the poll.
CInputManagerBase* InputManager = nullptr;
CInputManagerDirectInput InputManagerDirectInput;

namespace {

// Above this a configured direction counts as pushed (about 12 percent of an axis).
constexpr int32_t kDirectionThreshold = 15;

// One key can set several raw bits: the first button of each layout gives kRawA and kRawDecide
// together.
struct KeyboardLayout {
  uint8_t down, up, left, right;
  struct Button {
    uint8_t key;
    uint32_t bits;
  } buttons[6];
};

constexpr KeyboardLayout kKeyboardLayouts[2] = {
    {plat::kKeyS, plat::kKeyW, plat::kKeyA, plat::kKeyD,
     {{plat::kKeyC, kRawA | kRawDecide},
      {plat::kKeyV, kRawB | kRawCancel},
      {plat::kKeyB, kRawC},
      {plat::kKeyF, kRawD},
      {plat::kKeyE, kRawQA},
      {plat::kKeyQ, kRawStart}}},
    {plat::kKeyK, plat::kKeyI, plat::kKeyJ, plat::kKeyL,
     {{plat::kKeyLeft, kRawA | kRawDecide},
      {plat::kKeyDown, kRawB | kRawCancel},
      {plat::kKeyRight, kRawC},
      {plat::kKeyUp, kRawD},
      {plat::kKeyO, kRawQA},
      {plat::kKeyU, kRawStart}}},
};

// -1000..1000 to -127..127, truncated toward zero.
int32_t ScaleAxis(int32_t v) { return static_cast<int32_t>(v * 0.1275); }

// ControllerName returns a reference, so the answer for a bad index needs a string that outlives
// the call.
const std::string kNoName;

}  // namespace

// Directions are numeric keypad digits, 8 up and 6 right, with 0 for centred. The angle is in
// hundredths of a degree and is cut down to a step of 45 degrees: 9000 / 4500 = 2 gives 6, and
// 4400 still gives 8. A low word of 0xFFFF means centred.
uint32_t PovDirection(uint32_t pov) {
  if ((pov & 0xFFFF) == 0xFFFF) return 0;
  static constexpr uint32_t kDigits[8] = {8, 9, 6, 3, 2, 1, 4, 7};
  uint32_t index = pov / 4500;
  return index < 8 ? kDigits[index] : 0;
}

// Positive y is down. Values from -63 to 63 count as centred on each axis by itself: (64, -64)
// gives 9, and (63, 0) gives 0.
uint32_t StickDirection(int32_t x, int32_t y) {
  if (x > 63) return y > 63 ? 3 : (y < -63 ? 9 : 6);
  if (x < -63) return y > 63 ? 1 : (y < -63 ? 7 : 4);
  return y > 63 ? 2 : (y < -63 ? 8 : 0);
}

CInputManagerDirectInput::CInputManagerDirectInput() { ResetEntries(); }

CInputManagerDirectInput::~CInputManagerDirectInput() { ReleaseDevices(); }

// Serves the next Init only: Init moves it out, and a later Init creates the SDL system again.
void CInputManagerDirectInput::UseInputSystem(std::unique_ptr<plat::InputSystem> system) {
  next_system_ = std::move(system);
}

void CInputManagerDirectInput::ResetEntries() {
  for (int n = 0; n < kInputPlayers; ++n) {
    entries_[n] = PadInputEntry{};
    entries_[n].record = n;
  }
}

bool CInputManagerDirectInput::Init(plat::Window* main_window) {
  // Makes Init repeatable: devices from an earlier call are let go before the system that made
  // them is replaced.
  ReleaseDevices();
  window_ = main_window;
  system_ = next_system_ ? std::move(next_system_) : plat::CreateSdlInputSystem(main_window);
  if (!system_) return false;

  // A keyboard that cannot be had now (the window has no focus yet) is no failure: it is
  // acquired again on every poll while it has no input.
  keyboard_ = system_->CreateKeyboard();
  if (!keyboard_) {
    ReleaseDevices();
    return false;
  }
  keyboard_->Acquire();
  keys_.fill(0);

  joysticks_.fill(JoystickState{});
  int count = system_->ControllerCount();
  for (int i = 0; i < count && static_cast<int>(controllers_.size()) < kMaxControllers; ++i) {
    std::unique_ptr<plat::ControllerDevice> device = system_->CreateController(i);
    // A controller that cannot be opened leaves no gap. If device 1 of 0 to 2 fails, devices 0 and
    // 2 take slots 0 and 1, and the key configuration counts those slots.
    if (!device) continue;
    Controller c;
    c.name = device->Name();
    c.povs = device->PovCount();
    c.device = std::move(device);
    // The size before push_back is the slot the new controller is about to take, so joysticks_ and
    // controllers_ share one index.
    joysticks_[controllers_.size()].connected = 1;
    controllers_.push_back(std::move(c));
  }
  ResetEntries();
  return true;
}

// Devices go before the system that created them. Calling it again finds nothing left to release.
void CInputManagerDirectInput::ReleaseDevices() {
  controllers_.clear();
  keyboard_.reset();
  system_.reset();
}

void CInputManagerDirectInput::Shutdown() { ReleaseDevices(); }

template <typename Device>
void CInputManagerDirectInput::Reacquire(Device& device) {
  for (int i = 0; i < kMaxReacquireTries; ++i) {
    // Only a lost device is worth another try; success and any other error both end the loop.
    if (device.Acquire() != plat::InputResult::kLost) return;
  }
}

const std::string& CInputManagerDirectInput::ControllerName(int index) const {
  if (index < 0 || index >= ControllerCount()) return kNoName;
  return controllers_[index].name;
}

void CInputManagerDirectInput::PollControllers() {
  if (system_) system_->Update();
  for (size_t i = 0; i < controllers_.size(); ++i) {
    Controller& c = controllers_[i];
    JoystickState& js = joysticks_[i];
    plat::ControllerState s;
    if (c.device->Poll() != plat::InputResult::kOk || c.device->GetState(s) != plat::InputResult::kOk) {
      Reacquire(*c.device);
      continue;  // the state of the last good poll stays
    }
    // Without a hat the reading is replaced by the centred value, as 0 would mean up.
    if (c.povs == 0) s.pov.fill(0xFFFF);
    // The scaled value is cut toward zero: 1000 gives 127, 501 gives 63 and 502 gives 64, the
    // first value StickDirection takes as tilted.
    js.x = ScaleAxis(s.axis[0]);
    js.y = ScaleAxis(s.axis[1]);
    js.z = ScaleAxis(s.axis[2]);
    js.rx = ScaleAxis(s.axis[3]);
    js.ry = ScaleAxis(s.axis[4]);
    js.rz = ScaleAxis(s.axis[5]);
    js.slider0 = ScaleAxis(s.axis[6]);
    js.pov0 = s.pov[0];
    uint32_t held = 0;
    for (int b = 0; b < plat::kControllerButtons; ++b) {
      if (s.buttons[b] & 0x80) held |= 1u << b;
    }
    // Read before held is replaced, since both edges compare the two. With 0011 before and 0110
    // now, pressed is 0100 and released is 0001.
    uint32_t before = js.held;
    js.held = held;
    js.up = ~held;
    js.pressed = held & ~before;
    js.released = ~held & before;
    js.connected = 1;
  }
}

void CInputManagerDirectInput::PollKeyboard() {
  // The old states are copied before the clearing, so edges can still be found and a failed read
  // leaves every key up.
  std::array<uint8_t, plat::kKeyCount> last = keys_;
  keys_.fill(0);
  if (!keyboard_) return;
  std::array<uint8_t, plat::kKeyCount> now{};
  if (keyboard_->Poll() != plat::InputResult::kOk || keyboard_->GetState(now) != plat::InputResult::kOk) {
    Reacquire(*keyboard_);
    return;  // all keys read as released this frame
  }
  for (int k = 0; k < plat::kKeyCount; ++k) {
    bool held = (now[k] & 0x80) != 0;
    bool was = (last[k] & 0x80) != 0;
    // 0x80 is held, 0x40 newly pressed and 0x20 newly released. A key held for two polls reads
    // 0xC0, 0x80, then 0x20 on release and 0 after that.
    keys_[k] = static_cast<uint8_t>((held ? 0x80 : 0) | (held && !was ? 0x40 : 0) | (!held && was ? 0x20 : 0));
  }
}

// Gives the strength of one configured input from 0 to 127. Buttons and hat directions are all or
// nothing, axes are gradual, and a code or controller out of range reads 0.
int32_t CInputManagerDirectInput::EvaluateInputCode(int controller, InputCode code) const {
  if (controller < 0 || controller >= kMaxControllers || code < 1 || code > kInputCodeLast) return 0;
  const JoystickState& js = joysticks_[controller];
  if (code <= kInputCodeButton16) return (js.held & (1u << (code - 1))) ? 127 : 0;
  if (code <= kInputCodePovRight) {
    uint32_t d = PovDirection(js.pov0);
    bool on = false;
    switch (code) {
      // A diagonal satisfies two codes: 7 counts as up and as left.
      case kInputCodePovUp: on = d == 7 || d == 8 || d == 9; break;
      case kInputCodePovDown: on = d == 1 || d == 2 || d == 3; break;
      case kInputCodePovLeft: on = d == 1 || d == 4 || d == 7; break;
      default: on = d == 3 || d == 6 || d == 9; break;
    }
    return on ? 127 : 0;
  }
  const int32_t axes[7] = {js.x, js.y, js.z, js.rx, js.ry, js.rz, js.slider0};
  // Codes come in pairs per axis, the positive half first. Offset 3 is the negative half of y, so
  // y = -80 reads 80 and y = 80 reads 0. The array order must match the code order.
  int32_t v = axes[(code - kInputCodeAxisFirst) / 2];
  bool positive = ((code - kInputCodeAxisFirst) % 2) == 0;
  if (positive) return v > 0 ? v : 0;
  return v < 0 ? -v : 0;
}

void CInputManagerDirectInput::UpdatePlayers() {
  for (int n = 0; n < kInputPlayers; ++n) {
    PadInputEntry& e = entries_[n];
    const KeyConfigRecord* r =
        (e.record >= 0 && e.record < kKeyConfigRecords) ? &KeyConfigRecords[e.record] : nullptr;
    if (!r || r->device == 0) {
      // The record number survives the clearing, since it decides which configuration this player
      // reads on the next poll.
      int32_t record = e.record;
      e = PadInputEntry{};
      e.record = record;
      continue;
    }
    // Numbers come from the file: anything outside the controller range reads nothing.
    int controller = (r->device >= 1 && r->device <= kMaxControllers) ? r->device - 1 : -1;
    auto E = [&](int k) { return EvaluateInputCode(controller, r->value[k]); };

    bool left = E(2) > kDirectionThreshold, right = E(3) > kDirectionThreshold;
    // Up wins over down, and left over right, when opposite directions are held together.
    if (E(0) > kDirectionThreshold) {
      e.direction = left ? 7 : (right ? 9 : 8);
    } else if (E(1) > kDirectionThreshold) {
      e.direction = left ? 1 : (right ? 3 : 2);
    } else {
      e.direction = left ? 4 : (right ? 6 : 0);
    }

    uint32_t held = 0;
    for (int i = 0; i < 16; ++i) {
      // Values 4 to 19 become held bits 0 to 15. Values 16 to 19 are read again below as the first
      // stick's directions.
      if (E(4 + i) != 0) held |= 1u << i;
    }
    // Both edges need the previous held bits, so held is replaced last.
    e.pressed = held & ~e.held;
    e.released = ~held & e.held;
    e.held = held;

    // Joins two one-sided strengths into a signed value, the negative side winning. A 90 on value
    // 16 gives -90, which StickDirection reads as up.
    auto axis = [&](int neg, int pos) { int32_t v = E(neg); return v != 0 ? -v : E(pos); };
    e.stick0_y = axis(16, 17);
    e.stick0_x = axis(18, 19);
    e.stick1_y = axis(20, 21);
    e.stick1_x = axis(22, 23);
  }
}

void CInputManagerDirectInput::Poll() {
  // Has to run before UpdatePlayers, which evaluates the joystick states filled here.
  PollControllers();
  PollKeyboard();
  UpdatePlayers();
}

bool CInputManagerDirectInput::IsQuitKeyDown() { return (keys_[plat::kKeyEscape] & 0x80) != 0; }

// The layout table has two entries, so player must be 0 or 1; GetPadState checks this.
uint32_t CInputManagerDirectInput::KeyboardDirection(int player) const {
  const KeyboardLayout& l = kKeyboardLayouts[player];
  auto held = [&](uint8_t k) { return (keys_[k] & 0x80) != 0; };
  bool left = held(l.left), right = held(l.right);
  // Down wins over up here; the controllers give up the priority.
  if (held(l.down)) return left ? 1 : (right ? 3 : 2);
  if (held(l.up)) return left ? 7 : (right ? 9 : 8);
  return left ? 4 : (right ? 6 : 0);
}

uint32_t CInputManagerDirectInput::KeyboardButtons(int player) const {
  uint32_t bits = 0;
  for (const auto& b : kKeyboardLayouts[player].buttons) {
    if (keys_[b.key] & 0x80) bits |= b.bits;
  }
  return bits;
}

// Adds to what the caller passes in: a direction already set is kept and buttons are joined, while
// both sticks are overwritten. A player out of range leaves the state untouched.
void CInputManagerDirectInput::GetPadState(int player, RawPadState* state) {
  if (!state || player < 0 || player >= kInputPlayers) return;
  const PadInputEntry& e = entries_[player];
  if (state->direction == 0) {
    // The configured direction comes before the first stick, and the keyboard is asked only if
    // both are centred.
    state->direction = e.direction != 0 ? e.direction : StickDirection(e.stick0_x, e.stick0_y);
  }
  state->stick0 = StickDirection(e.stick0_x, e.stick0_y);
  state->stick1 = StickDirection(e.stick1_x, e.stick1_y);
  state->buttons |= e.held;
  if (player < 2) {
    if (state->direction == 0) state->direction = KeyboardDirection(player);
    state->buttons |= KeyboardButtons(player);
  }
}
