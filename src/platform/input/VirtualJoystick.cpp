// Controllers made inside SDL's virtual joystick driver, so that tests can drive the real
// SDL backend without hardware.
#include <SDL.h>

#include "platform/input/Input.h"

namespace plat {

// Owns one virtual SDL controller from attachment to removal. Attach registers the device, opens
// it and notes its instance id; the setters then write values through the open handle, and Detach
// undoes whatever steps were completed. Detach therefore serves as the destructor's work, as the
// cleanup of a failed Attach, and as the reset before a new one.
VirtualJoystick::~VirtualJoystick() { Detach(); }

bool VirtualJoystick::Attach(const std::string& name, int axes, int buttons, int hats) {
  Detach();
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
  // Set at once, so that the Detach calls below give the subsystem back.
  subsystem_ = true;
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = static_cast<Uint16>(axes);
  desc.nbuttons = static_cast<Uint16>(buttons);
  desc.nhats = static_cast<Uint16>(hats);
  desc.name = name.c_str();
  device_index_ = SDL_JoystickAttachVirtualEx(&desc);
  if (device_index_ < 0) {
    Detach();
    return false;
  }
  joystick_ = SDL_JoystickOpen(device_index_);
  if (!joystick_) {
    Detach();
    return false;
  }
  instance_id_ = SDL_JoystickInstanceID(static_cast<SDL_Joystick*>(joystick_));
  return true;
}

void VirtualJoystick::Detach() {
  if (joystick_) {
    SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick_));
    joystick_ = nullptr;
  }
  if (device_index_ >= 0) {
    // Device indexes move as devices come and go; the instance id stays.
    int index = device_index_;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      // If the device was attached at index 2 and the one at 0 has left, its id is now found at 1.
      // A negative instance_id_ means no id was recorded, and the stored index is used.
      if (instance_id_ >= 0 && SDL_JoystickGetDeviceInstanceID(i) == instance_id_) index = i;
    }
    SDL_JoystickDetachVirtual(index);
    device_index_ = -1;
    instance_id_ = -1;
  }
  if (subsystem_) {
    // SDL counts subsystem users, so this releases only the reference taken in Attach.
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    subsystem_ = false;
  }
}

bool VirtualJoystick::SetAxis(int axis, int16_t value) {
  return joystick_ && SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(joystick_), axis, value) == 0;
}

bool VirtualJoystick::SetButton(int button, bool down) {
  return joystick_ &&
         SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(joystick_), button, down ? 1 : 0) == 0;
}

bool VirtualJoystick::SetHat(int hat, uint8_t bits) {
  return joystick_ && SDL_JoystickSetVirtualHat(static_cast<SDL_Joystick*>(joystick_), hat, bits) == 0;
}

}  // namespace plat
