// The scripted backend of the input layer: devices that report what a test wrote into a
// shared ScriptedInput.
#include <algorithm>

#include "platform/input/Input.h"

namespace plat {
namespace {

// Plays back keyboard and controller behaviour from one shared script object. The system and the
// devices it creates hold the same shared pointer, so a change a test makes to the script shows at
// the next call, and the call counters written here can be read back by the test. The shared
// ownership also lets a device outlive the system that created it.
class ScriptedKeyboard final : public KeyboardDevice {
 public:
  explicit ScriptedKeyboard(std::shared_ptr<ScriptedInput> s) : s_(std::move(s)) {}
  InputResult Poll() override { return s_->keyboard_lost ? InputResult::kLost : InputResult::kOk; }
  InputResult Acquire() override {
    // Counted before the loss check, so failed attempts count too.
    ++s_->keyboard_acquire_calls;
    return s_->keyboard_lost ? InputResult::kLost : InputResult::kOk;
  }
  InputResult GetState(std::array<uint8_t, kKeyCount>& keys) override {
    // While lost, the caller's array is left as it was.
    if (s_->keyboard_lost) return InputResult::kLost;
    keys = s_->keys;
    return InputResult::kOk;
  }

 private:
  std::shared_ptr<ScriptedInput> s_;
};

class ScriptedControllerDevice final : public ControllerDevice {
 public:
  ScriptedControllerDevice(std::shared_ptr<ScriptedInput> s, size_t index)
      : s_(std::move(s)), index_(index), name_(s_->controllers[index].name) {}
  const std::string& Name() const override { return name_; }
  int PovCount() const override { return std::clamp(Script().povs, 0, kControllerPovs); }
  InputResult Poll() override {
    ScriptedController& c = Script();
    if (c.lost_forever) return InputResult::kLost;
    // Each lost poll uses up one count: with lost_polls at 2, two polls report kLost and the third
    // kOk. Acquire does not touch this counter.
    if (c.lost_polls > 0) {
      --c.lost_polls;
      return InputResult::kLost;
    }
    return InputResult::kOk;
  }
  InputResult Acquire() override {
    ScriptedController& c = Script();
    ++c.acquire_calls;
    return c.lost_forever ? InputResult::kLost : InputResult::kOk;
  }
  InputResult GetState(ControllerState& state) override {
    state = Script().state;
    return InputResult::kOk;
  }

 private:
  // Looked up again on each call, so no reference goes stale if the list of controllers grows.
  ScriptedController& Script() const { return s_->controllers[index_]; }
  std::shared_ptr<ScriptedInput> s_;
  size_t index_;
  std::string name_;
};

class ScriptedInputSystem final : public InputSystem {
 public:
  explicit ScriptedInputSystem(std::shared_ptr<ScriptedInput> s) : s_(std::move(s)) {}
  std::unique_ptr<KeyboardDevice> CreateKeyboard() override {
    if (s_->keyboard_fails) return nullptr;
    return std::make_unique<ScriptedKeyboard>(s_);
  }
  int ControllerCount() override { return static_cast<int>(s_->controllers.size()); }
  std::unique_ptr<ControllerDevice> CreateController(int index) override {
    // The range is tested first, so open_fails is read only for an existing entry.
    if (index < 0 || index >= ControllerCount() || s_->controllers[index].open_fails) return nullptr;
    return std::make_unique<ScriptedControllerDevice>(s_, static_cast<size_t>(index));
  }
  void Update() override { ++s_->updates; }

 private:
  std::shared_ptr<ScriptedInput> s_;
};

}  // namespace

std::unique_ptr<InputSystem> CreateScriptedInputSystem(std::shared_ptr<ScriptedInput> script) {
  // Refusing a null script here lets the system and its devices use s_ without checks.
  if (!script) return nullptr;
  return std::make_unique<ScriptedInputSystem>(std::move(script));
}

}  // namespace plat
