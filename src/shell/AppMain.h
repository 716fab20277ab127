// The program's spine: the entry, the single-instance check, the run sequence that brings
// the platform and the game up, the message loop that hands idle time to the frame driver,
// and the shut-down that takes everything down again in a fixed order.
#pragma once

#include <array>
#include <cstdint>

#include "platform/window/Window.h"

// The run-state block (12 bytes, on the heap for the whole run).
struct AppRunStateBlock {
  uint8_t exit_request;  // starts as TestStartFlag; set when the input manager asks to exit
  uint8_t loop_ended;    // set with the end of the frame loop when exit_request was seen
  uint8_t reserved2[2];
  uint32_t quit_code;    // 1000 when the quit key ended the program
  uint8_t quit_key;      // the quit key is held
  uint8_t reserved9;
  uint8_t first_start;   // this run created the first-start marker folder
  uint8_t reserved11;
};
static_assert(sizeof(AppRunStateBlock) == 12);

extern AppRunStateBlock* AppRunState;
extern uint8_t TestStartFlag;
extern uint8_t AppRunning;

// The four 640x480 render-target textures of every frame: 0..2 the render targets, 3 the
// capture and post-effect target.
using TextureHandle = struct TextureObject**;
extern std::array<TextureHandle, 4> FrameTextures;

extern const char kFirstBootMarker[];  // "./System/__Win1stBootEnd"

struct AppRunContext {
  void* instance = nullptr;
  int show_command = 0;
  plat::WindowMessage msg;
  plat::Window** main_window = nullptr;
};

int WinMain(void* instance, void* previous_instance, const char* command_line, int show_command);
bool CheckSingleInstance();
// True when a later start has asked this one to come to the front since the last call.
// The message loop brings the game window forward on it, the start-up dialog itself.
bool TakeBringToFrontRequest();
int RunApplication(const char* command_line, AppRunContext* context);
bool InitAppStartFlags(const char* command_line);
bool CheckFirstBoot();
bool InitApplication(AppRunContext* context);
bool StartGraphics(AppRunContext* context);
bool InitInputManagerStep(AppRunContext* context);
bool InitDirect3DWithMessage(AppRunContext* context);
int InitGame();
int InitGameData();
int LoadSystemResources();
void RunMessageLoop(AppRunContext* context);
void ShutdownGame();
void ReleaseGameData();

// Tests: the dialog step answered by a function of their own (null: the real dialog).
using StartUpDialogForTest = bool (*)(AppRunContext*);
void SetStartUpDialogForTest(StartUpDialogForTest dialog);
// Tests: TestStartFlag, the running flag and the single-instance hold back to the start.
void ResetAppForTest();
