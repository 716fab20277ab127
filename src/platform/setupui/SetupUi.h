// The installer's windows: a main window showing one picture, modal and modeless dialogs
// built from the program's own control layouts, a folder browser and message boxes.
// GTK 3 with a display; without one a scripted backend answers (tests, scripted runs).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class SetupBoxButtons { kOk, kOkCancel };
enum class SetupBoxResult { kOk, kCancel };

enum class ControlKind { kButton, kDefaultButton, kStatic, kStaticCentred, kReadOnlyEdit,
                         kCheckBox, kProgressBar };

// Positions and sizes in dialog units; texts CP932.
struct DialogControl {
  int id = 0;
  ControlKind kind = ControlKind::kStatic;
  std::string text;
  int x = 0, y = 0, w = 0, h = 0;
};

struct DialogTemplate {
  int id = 0;
  std::string title;  // CP932
  int width = 0, height = 0;
  std::vector<DialogControl> controls;
};

// What a dialog's handler may do with its dialog.
class SetupDialog {
 public:
  virtual ~SetupDialog() = default;
  virtual void SetText(int id, std::string_view cp932) = 0;
  virtual std::string GetText(int id) = 0;
  virtual void SetCheck(int id, bool checked) = 0;
  virtual bool GetCheck(int id) = 0;
  virtual void SetBar(int id, int position) = 0;  // range 0-100
  // Ends a modal dialog with that result.
  virtual void End(int result) = 0;
};

// Called with control id 0 once the dialog is built, with a button's id when it is
// pressed, and with 2 when the dialog's close box is used.
constexpr int kDialogInit = 0;
constexpr int kDialogCloseId = 2;
using DialogHandler = std::function<void(SetupDialog&, int control_id)>;

struct SetupMessage {
  enum Kind { kQuit, kClose, kEscape } kind = kQuit;
  int code = 0;
};

class SetupUi {
 public:
  // GTK when there is a display, else the scripted backend with the script in the file
  // named by TVOS_SETUP_SCRIPT (none: every question gets its default answer). Null when
  // a display is named but GTK cannot open it: the install must not go on unseen.
  static std::unique_ptr<SetupUi> Create();
  // Script lines (see ScriptedSetupUi.h).
  static std::unique_ptr<SetupUi> CreateScripted(const std::string& script);
  virtual ~SetupUi() = default;

  // Title CP932; the client area has exactly this size and the window is centred.
  virtual bool CreateMainWindow(std::string_view title, int client_w, int client_h) = 0;
  // 32-bit X8R8G8B8 rows, top row first, drawn at the top-left of the client area.
  virtual void SetPicture(std::vector<uint32_t> pixels, int w, int h) = 0;
  virtual void DestroyMainWindow() = 0;
  // Serves the system's events, then takes one message of the main window without
  // waiting. False when none is there.
  virtual bool Poll(SetupMessage& msg) = 0;
  virtual void PostQuit(int code) = 0;

  // Texts CP932. owned: the main window is the owner.
  virtual SetupBoxResult ShowBox(std::string_view text, std::string_view caption,
                                 SetupBoxButtons buttons, bool owned = true) = 0;
  virtual int RunModalDialog(const DialogTemplate& dialog, const DialogHandler& handler) = 0;
  // The picked folder (CP932 disk path) or false when the user cancelled.
  virtual bool BrowseFolder(std::string_view title, std::string_view initial, std::string& out) = 0;

  // One modeless dialog at a time (the progress window).
  virtual bool OpenModelessDialog(const DialogTemplate& dialog, const DialogHandler& handler) = 0;
  // From any thread: the bar and one text of the modeless dialog.
  virtual void UpdateModelessDialog(int bar_id, int position, int text_id, std::string_view text) = 0;
  virtual void CloseModelessDialog() = 0;
};

}  // namespace plat
