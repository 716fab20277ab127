// The game's one top-level window: its creation, its messages, the windowed and full-screen
// styles, and the once-per-frame window-mode switch and device reset.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/window/Window.h"

extern const char kAppTitle[];  // "TARNVALE Ostrelline Kevrane"

// The main window (null before creation); kept until shut-down even after it was
// destroyed, because the device still names it.
extern plat::Window* MainWindow;
extern bool MainWindowDestroyed;

extern uint32_t WindowModeChangeRequest;
extern uint32_t KeepWindowedOnModeChange;

bool RegisterMainWindowClass();
// The window is made hidden; the settings' style and placement show it.
bool CreateMainWindow(int show_command);
// Handles one message of the main window; the result of the message.
int64_t MainWndProc(const plat::WindowMessage& msg);
void DestroyMainWindow();
void ReleaseMainWindow();
// Tests give the spine a window of their own (null releases it).
void AdoptMainWindow(std::unique_ptr<plat::Window> window);

void SetWindowModeStyle();
bool ApplyWindowMode(bool windowed);
void RecordWindowPosition();
void HandleDeviceReset();
