// The SDL backend of the input layer: SDL_Joystick devices polled as states (no event
// queue), and the keyboard state of the game window while it has the focus.
#include <SDL.h>

#include <algorithm>

#include "platform/input/Input.h"
#include "platform/sys/Charset.h"
#include "platform/window/Window.h"

namespace plat {
namespace {

// -32768..32767 to -1000..1000, symmetric so that the centre stays 0 and both ends reach
// the full range.
int32_t ScaleAxis(int16_t v) {
  int32_t scaled = static_cast<int32_t>(v) * kAxisMax / 32767;
  return std::clamp<int32_t>(scaled, -kAxisMax, kAxisMax);
}

uint32_t PovOfHat(uint8_t hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kPovCentred;
  }
}

class SdlKeyboard final : public KeyboardDevice {
 public:
  explicit SdlKeyboard(Window* window) : window_(window) {}
  // The keyboard belongs to the game window: without the focus it has no input.
  InputResult Poll() override { return window_->HasFocus() ? InputResult::kOk : InputResult::kLost; }
  InputResult Acquire() override {
    return window_->HasFocus() ? InputResult::kOk : InputResult::kFailed;
  }
  InputResult GetState(std::array<uint8_t, kKeyCount>& keys) override {
    if (!window_->HasFocus()) return InputResult::kLost;
    for (int k = 0; k < kKeyCount; ++k) {
      uint16_t hid = HidUsageOfKey(static_cast<uint8_t>(k));
      keys[k] = (hid != 0 && window_->KeyHeld(hid)) ? 0x80 : 0;
    }
    window_->ClearKeyTaps();
    return InputResult::kOk;
  }

 private:
  Window* window_;
};

class SdlController final : public ControllerDevice {
 public:
  SdlController(SDL_Joystick* j, std::string name) : joystick_(j), name_(std::move(name)) {}
  ~SdlController() override { SDL_JoystickClose(joystick_); }
  const std::string& Name() const override { return name_; }
  int PovCount() const override { return std::min(SDL_JoystickNumHats(joystick_), kControllerPovs); }
  // An unplugged controller reports lost input until it is back.
  InputResult Poll() override {
    return SDL_JoystickGetAttached(joystick_) ? InputResult::kOk : InputResult::kLost;
  }
  InputResult Acquire() override { return Poll(); }
  InputResult GetState(ControllerState& s) override {
    if (!SDL_JoystickGetAttached(joystick_)) return InputResult::kLost;
    s = ControllerState{};
    int axes = std::min(SDL_JoystickNumAxes(joystick_), kControllerAxes);
    for (int i = 0; i < axes; ++i) s.axis[i] = ScaleAxis(SDL_JoystickGetAxis(joystick_, i));
    int hats = PovCount();
    for (int i = 0; i < hats; ++i) s.pov[i] = PovOfHat(SDL_JoystickGetHat(joystick_, i));
    int buttons = std::min(SDL_JoystickNumButtons(joystick_), kControllerButtons);
    for (int i = 0; i < buttons; ++i) s.buttons[i] = SDL_JoystickGetButton(joystick_, i) ? 0x80 : 0;
    return InputResult::kOk;
  }

 private:
  SDL_Joystick* joystick_;
  std::string name_;
};

class SdlInputSystem final : public InputSystem {
 public:
  explicit SdlInputSystem(Window* window) : window_(window) {}
  ~SdlInputSystem() override { SDL_QuitSubSystem(SDL_INIT_JOYSTICK); }

  std::unique_ptr<KeyboardDevice> CreateKeyboard() override {
    if (!window_) return nullptr;
    return std::make_unique<SdlKeyboard>(window_);
  }
  int ControllerCount() override { return std::max(SDL_NumJoysticks(), 0); }
  std::unique_ptr<ControllerDevice> CreateController(int index) override {
    SDL_Joystick* j = SDL_JoystickOpen(index);
    if (!j) return nullptr;
    const char* name = SDL_JoystickName(j);
    std::string text = (name && *name) ? name : "Joystick";
    return std::make_unique<SdlController>(j, Utf8ToCp932(text));
  }
  void Update() override { SDL_JoystickUpdate(); }

 private:
  Window* window_;
};

}  // namespace

std::unique_ptr<InputSystem> CreateSdlInputSystem(Window* window) {
  // Controllers keep working while another window has the focus, and their state is read
  // by polling once per frame: the event queue would only fill up with motion events
  // while no one drains it (the start-up dialog).
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return nullptr;
  SDL_JoystickEventState(SDL_IGNORE);
  return std::make_unique<SdlInputSystem>(window);
}

}  // namespace plat
