// The input manager: the keyboard and up to 16 game controllers read once per frame and
// turned into one raw pad state per player, through the key configuration for the
// controllers and two fixed layouts for the keyboard.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/Input.h"

namespace plat {
class Window;
}

constexpr int kInputPlayers = 4;
constexpr int kMaxControllers = 16;

// Raw button bits (the key configuration's values 4 to 19 are bits 0 to 15).
enum : uint32_t {
  kRawStart = 0x0001,
  kRawD = 0x0004,
  kRawC = 0x0008,
  kRawA = 0x0010,
  kRawB = 0x0020,
  kRawQA = 0x0080,
  kRawFn1 = 0x0100,
  kRawFn2 = 0x0200,
  kRawDecide = 0x0400,
  kRawCancel = 0x0800,
};

// A key-configuration value code: 0 none; 1..16 buttons 1..16; 17..20 POV up, down,
// left, right; 21..34 the positive and negative halves of X, Y, Z, Rx, Ry, Rz, slider.
using InputCode = int32_t;
enum : InputCode {
  kInputCodeNone = 0,
  kInputCodeButton1 = 1,
  kInputCodeButton16 = 16,
  kInputCodePovUp = 17,
  kInputCodePovDown = 18,
  kInputCodePovLeft = 19,
  kInputCodePovRight = 20,
  kInputCodeAxisFirst = 21,  // X(+); X(-) is 22, then Y, Z, Rx, Ry, Rz, slider
  kInputCodeLast = 34,
  kInputCodeCount = 35,
};

struct RawPadState {
  uint32_t direction = 0;  // numpad digit
  uint32_t stick0 = 0;
  uint32_t stick1 = 0;
  uint32_t buttons = 0;
  uint32_t extra = 0;  // always 0 from the devices
};

struct PadInputEntry {
  int32_t record = -1;  // key-configuration record, -1 unbound
  uint32_t direction = 0;
  int32_t stick0_x = 0, stick0_y = 0, stick1_x = 0, stick1_y = 0;  // -127..127, y down
  uint32_t held = 0, pressed = 0, released = 0;                    // bits 0..15
};

struct JoystickState {
  int32_t x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0;  // -127..127
  uint32_t pov0 = plat::kPovCentred;                     // raw
  int32_t slider0 = 0;
  uint32_t held = 0, up = 0xFFFFFFFFu, pressed = 0, released = 0;  // buttons 0..31
  int32_t connected = 0;
};

// Numpad digit of a POV value (0 centred).
uint32_t PovDirection(uint32_t pov);
// Numpad digit of a stick position (beyond 63 either way counts).
uint32_t StickDirection(int32_t x, int32_t y);

class CInputManagerBase {
 public:
  virtual ~CInputManagerBase() = default;
  virtual bool Init(plat::Window* main_window) = 0;
  virtual void Shutdown() = 0;
  virtual void Poll() = 0;
  virtual bool IsQuitKeyDown() = 0;
  // Adds the player's input to a raw state that the caller has zeroed.
  virtual void GetPadState(int player, RawPadState* state) = 0;
  virtual bool IsExitRequested() = 0;
  virtual bool IsReservedQuery() = 0;
  virtual bool IsCoinInserted(int player) = 0;
};

// The current input manager, installed at start-up.
extern CInputManagerBase* InputManager;

// Stands on the input layer of plat (SDL's joysticks and the game window's keyboard).
class CInputManagerDirectInput : public CInputManagerBase {
 public:
  // A lost device is asked to come back at most this often per poll; a device that keeps
  // reporting lost input must not hang the frame.
  static constexpr int kMaxReacquireTries = 8;

  CInputManagerDirectInput();
  ~CInputManagerDirectInput() override;

  // The device layer that the next Init uses; without one Init opens SDL's.
  void UseInputSystem(std::unique_ptr<plat::InputSystem> system);

  bool Init(plat::Window* main_window) override;
  void Shutdown() override;
  void Poll() override;
  bool IsQuitKeyDown() override;
  void GetPadState(int player, RawPadState* state) override;
  bool IsExitRequested() override { return false; }
  bool IsReservedQuery() override { return false; }
  bool IsCoinInserted(int) override { return false; }

  // The controller poll alone (also run by the key-configuration page).
  void PollControllers();
  int ControllerCount() const { return static_cast<int>(controllers_.size()); }
  // CP932; empty for a position without a controller.
  const std::string& ControllerName(int index) const;
  const JoystickState& GetJoystickState(int index) const { return joysticks_[index]; }
  // 0..127 for a code of a controller (0..15), 0 for anything else.
  int32_t EvaluateInputCode(int controller, InputCode code) const;

  // The keyboard by key number: 0x80 held, 0x40 newly pressed, 0x20 newly released.
  uint8_t Key(uint8_t key) const { return keys_[key]; }
  const PadInputEntry& Entry(int player) const { return entries_[player]; }

 private:
  struct Controller {
    std::unique_ptr<plat::ControllerDevice> device;
    std::string name;
    int povs = 0;
  };

  void ResetEntries();
  void ReleaseDevices();
  // Asks a lost device to come back, a bounded number of times.
  template <typename Device>
  static void Reacquire(Device& device);
  void PollKeyboard();
  void UpdatePlayers();
  uint32_t KeyboardDirection(int player) const;
  uint32_t KeyboardButtons(int player) const;

  plat::Window* window_ = nullptr;
  std::unique_ptr<plat::InputSystem> next_system_;
  std::unique_ptr<plat::InputSystem> system_;
  std::unique_ptr<plat::KeyboardDevice> keyboard_;
  std::vector<Controller> controllers_;
  std::array<JoystickState, kMaxControllers> joysticks_{};
  std::array<uint8_t, plat::kKeyCount> keys_{};
  std::array<PadInputEntry, kInputPlayers> entries_{};
};

// The single input manager of the program.
extern CInputManagerDirectInput InputManagerDirectInput;
