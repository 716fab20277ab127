// The input layer: the keyboard of the focused window and the attached game controllers,
// read as states once per frame, behind one small device interface with an SDL backend
// and a scripted backend for tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class Window;

// What a device answers to a poll or an acquisition. kLost: the device lost its input and
// may come back (an unplugged controller, a keyboard whose window lost the focus);
// kFailed: it refuses for now.
enum class InputResult { kOk, kLost, kFailed };

constexpr int kKeyCount = 256;
constexpr int kControllerAxes = 7;  // X, Y, Z, Rx, Ry, Rz, slider 0
constexpr int kControllerPovs = 4;
constexpr int kControllerButtons = 32;
constexpr int32_t kAxisMax = 1000;       // axes read -kAxisMax..kAxisMax
constexpr uint32_t kPovCentred = 0xFFFFFFFFu;

struct ControllerState {
  std::array<int32_t, kControllerAxes> axis{};
  // Hundredths of a degree clockwise from up (0..35999), or kPovCentred.
  std::array<uint32_t, kControllerPovs> pov{kPovCentred, kPovCentred, kPovCentred, kPovCentred};
  std::array<uint8_t, kControllerButtons> buttons{};  // 0x80 down
};

class KeyboardDevice {
 public:
  virtual ~KeyboardDevice() = default;
  virtual InputResult Poll() = 0;
  virtual InputResult Acquire() = 0;
  // 256 bytes by key number (KeyCodes.h), 0x80 held.
  virtual InputResult GetState(std::array<uint8_t, kKeyCount>& keys) = 0;
};

class ControllerDevice {
 public:
  virtual ~ControllerDevice() = default;
  // CP932; the same controller gives the same name on every run.
  virtual const std::string& Name() const = 0;
  virtual int PovCount() const = 0;
  virtual InputResult Poll() = 0;
  virtual InputResult Acquire() = 0;
  virtual InputResult GetState(ControllerState& state) = 0;
};

class InputSystem {
 public:
  virtual ~InputSystem() = default;
  // Null when there is no keyboard to read.
  virtual std::unique_ptr<KeyboardDevice> CreateKeyboard() = 0;
  // Controllers attached now, in a stable order.
  virtual int ControllerCount() = 0;
  // Null when that controller cannot be opened.
  virtual std::unique_ptr<ControllerDevice> CreateController(int index) = 0;
  // Takes in what the devices did since the last call; once per frame before the polls.
  virtual void Update() = 0;
};

// SDL's joystick interface (not its game-controller remapping) and the keyboard of the
// given window, which counts only while that window has the focus. Null when SDL's
// joystick subsystem cannot start.
std::unique_ptr<InputSystem> CreateSdlInputSystem(Window* window);

// Key numbers and USB HID usages (SDL scancodes); 0 where a key has no counterpart.
uint16_t HidUsageOfKey(uint8_t key);
uint8_t KeyOfHidUsage(uint16_t hid_usage);

// The scripted backend: tests write the device states here and the devices report them.
struct ScriptedController {
  std::string name;
  int povs = 1;
  bool open_fails = false;
  // Polls answer kLost while this is nonzero (it counts down on each poll), or always.
  int lost_polls = 0;
  bool lost_forever = false;
  int acquire_calls = 0;
  ControllerState state;
};

struct ScriptedInput {
  bool keyboard_fails = false;
  bool keyboard_lost = false;  // polls and acquisitions answer kLost
  int keyboard_acquire_calls = 0;
  std::array<uint8_t, kKeyCount> keys{};
  std::vector<ScriptedController> controllers;
  int updates = 0;

  void SetKey(uint8_t key, bool down) { keys[key] = down ? 0x80 : 0; }
  ScriptedController& AddController(std::string name, int povs = 1) {
    controllers.push_back({});
    controllers.back().name = std::move(name);
    controllers.back().povs = povs;
    return controllers.back();
  }
};

std::unique_ptr<InputSystem> CreateScriptedInputSystem(std::shared_ptr<ScriptedInput> script);

// A controller that exists only in SDL (its virtual joystick driver), for tests of the
// real path: what is set here is what the SDL backend reads after its next Update.
class VirtualJoystick {
 public:
  VirtualJoystick() = default;
  ~VirtualJoystick();
  VirtualJoystick(const VirtualJoystick&) = delete;
  VirtualJoystick& operator=(const VirtualJoystick&) = delete;

  // Attaches a controller with the given name (UTF-8), axes, buttons and hats.
  bool Attach(const std::string& name, int axes, int buttons, int hats);
  void Detach();
  // Raw SDL ranges: axes -32768..32767; hats as up/right/down/left bits 1/2/4/8.
  bool SetAxis(int axis, int16_t value);
  bool SetButton(int button, bool down);
  bool SetHat(int hat, uint8_t bits);

 private:
  void* joystick_ = nullptr;  // SDL_Joystick
  int device_index_ = -1;
  int32_t instance_id_ = -1;
  bool subsystem_ = false;
};

}  // namespace plat
