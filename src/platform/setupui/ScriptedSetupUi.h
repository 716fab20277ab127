// The headless installer windows: answers as its script says and records what was shown.
//
// Script, one instruction a line ("#" starts a comment):
//   box ok | box cancel              answer of the next message box (default: ok)
//   dialog ID ACTIONS...             for the next run of modal dialog ID, after it is
//                                    built: "click N", "check N 0|1", one after the other;
//                                    a dialog still open afterwards closes with 2
//                                    (default for a dialog without a line: "click 1")
//   browse PATH | browse cancel      answer of the next folder browser (default: cancel)
//   progress P click N               once the modeless dialog's bar reaches P: click N
//   progress P close | progress P escape
//                                    once the bar reaches P: close the main window, or
//                                    press Escape in it
// The worker that moves the bar waits until the main thread has handled a click, or,
// for close and escape, until the progress window is closed.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/setupui/SetupUi.h"

namespace plat {

class ScriptedSetupUi : public SetupUi {
 public:
  struct Shown {
    std::string what;     // "box", "dialog", "browse", "progress"
    std::string caption;  // UTF-8
    std::string text;     // UTF-8
  };

  explicit ScriptedSetupUi(const std::string& script);
  ~ScriptedSetupUi() override;

  bool CreateMainWindow(std::string_view title, int client_w, int client_h) override;
  void SetPicture(std::vector<uint32_t> pixels, int w, int h) override;
  void DestroyMainWindow() override;
  bool Poll(SetupMessage& msg) override;
  void PostQuit(int code) override;
  SetupBoxResult ShowBox(std::string_view text, std::string_view caption, SetupBoxButtons buttons,
                         bool owned) override;
  int RunModalDialog(const DialogTemplate& dialog, const DialogHandler& handler) override;
  bool BrowseFolder(std::string_view title, std::string_view initial, std::string& out) override;
  bool OpenModelessDialog(const DialogTemplate& dialog, const DialogHandler& handler) override;
  void UpdateModelessDialog(int bar_id, int position, int text_id, std::string_view text) override;
  void CloseModelessDialog() override;

  // What was shown, in order (boxes, dialogs, browsers).
  std::vector<Shown> shown() const;
  std::string title() const;  // UTF-8
  int picture_width() const { return pic_w_; }
  int picture_height() const { return pic_h_; }
  const std::vector<uint32_t>& picture() const { return picture_; }
  // Every bar position the modeless dialog was given, in order.
  std::vector<int> bar_positions() const;
  // The texts of the dialog controls as last set (UTF-8), by dialog id and control id.
  std::string control_text(int dialog_id, int control_id) const;
  bool main_window_open() const { return main_open_; }

 private:
  struct Trigger {
    int percent = 0;
    std::string action;  // "click", "close", "escape"
    int id = 0;
  };
  class Dialog;

  void Log(const std::string& what, const std::string& caption, const std::string& text);
  void Release();

  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::string> boxes_, browses_;
  std::map<int, std::deque<std::string>> dialog_actions_;
  std::deque<Trigger> triggers_;
  std::deque<SetupMessage> queue_;
  std::vector<Shown> shown_;
  std::map<std::pair<int, int>, std::string> texts_;
  std::vector<int> bars_;
  std::string title_;
  std::vector<uint32_t> picture_;
  int pic_w_ = 0, pic_h_ = 0;
  bool main_open_ = false;

  // The modeless dialog and the trigger it is waiting on.
  std::unique_ptr<Dialog> modeless_;
  DialogHandler modeless_handler_;
  int modeless_id_ = 0;
  bool pending_ = false;  // a trigger fired, the main thread has not taken it yet
  bool holding_ = false;  // the worker waits for the main thread to release it
  Trigger pending_trigger_;
};

}  // namespace plat
