// The scripted backend of the installer windows.
#include "platform/setupui/ScriptedSetupUi.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/sys/Charset.h"

namespace plat {

// Plays the user of the installer windows: a script is read into queues of answers, which are
// handed out as the program asks. Boxes, browsers and modal dialogs are answered directly in the
// call, while progress triggers pass between two threads: UpdateModelessDialog parks the worker
// and Poll acts on the trigger. The two meet under the mutex m_, which Dialog::SetText and SetBar
// lock as well, so dialog handlers must be called with it released.
class ScriptedSetupUi::Dialog : public SetupDialog {
 public:
  Dialog(ScriptedSetupUi& ui, const DialogTemplate& t) : ui_(ui), id_(t.id) {
    for (const DialogControl& c : t.controls) SetText(c.id, c.text);
  }
  void SetText(int id, std::string_view cp932) override {
    std::lock_guard<std::mutex> lock(ui_.m_);
    // Two copies are kept: texts_ holds UTF-8 and outlives the dialog, so control_text still
    // answers after it has closed; raw_ holds the CP932 bytes that GetText gives back.
    ui_.texts_[{id_, id}] = Cp932ToUtf8(cp932);
    raw_[id] = std::string(cp932);
  }
  std::string GetText(int id) override { return raw_[id]; }
  void SetCheck(int id, bool checked) override { checks_[id] = checked; }
  bool GetCheck(int id) override { return checks_[id]; }
  void SetBar(int, int position) override {
    std::lock_guard<std::mutex> lock(ui_.m_);
    ui_.bars_.push_back(position);
  }
  // Only marks the dialog as ended. RunModalDialog sees the mark before it takes its next action.
  void End(int result) override {
    ended_ = true;
    result_ = result;
  }
  bool ended() const { return ended_; }
  int result() const { return result_; }

 private:
  ScriptedSetupUi& ui_;
  int id_;
  std::map<int, std::string> raw_;
  std::map<int, bool> checks_;
  bool ended_ = false;
  int result_ = 0;
};

std::unique_ptr<SetupUi> SetupUi::CreateScripted(const std::string& script) {
  return std::make_unique<ScriptedSetupUi>(script);
}

ScriptedSetupUi::ScriptedSetupUi(const std::string& script) {
  std::istringstream in(script);
  std::string line;
  while (std::getline(in, line)) {
    size_t hash = line.find('#');
    // The comment is cut off before any word is read, so a line with nothing else on it has no
    // command and is skipped.
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string cmd;
    if (!(words >> cmd)) continue;
    if (cmd == "box") {
      std::string a;
      words >> a;
      boxes_.push_back(a);
    } else if (cmd == "browse") {
      std::string rest;
      // The rest of the line is taken whole, so a path may contain spaces.
      std::getline(words >> std::ws, rest);
      browses_.push_back(rest);
    } else if (cmd == "dialog") {
      int id = 0;
      words >> id;
      std::string rest;
      std::getline(words >> std::ws, rest);
      // Actions stay unparsed until the dialog runs. Two lines for the same id serve its first and
      // its second run.
      dialog_actions_[id].push_back(rest);
    } else if (cmd == "progress") {
      Trigger t;
      words >> t.percent >> t.action;
      if (t.action == "click") words >> t.id;
      triggers_.push_back(t);
    } else {
      std::fprintf(stderr, "setup script: unknown line: %s\n", line.c_str());
    }
  }
}

ScriptedSetupUi::~ScriptedSetupUi() { Release(); }

void ScriptedSetupUi::Log(const std::string& what, const std::string& caption, const std::string& text) {
  std::lock_guard<std::mutex> lock(m_);
  shown_.push_back({what, caption, text});
  std::fprintf(stderr, "[setup %s] [%s] %s\n", what.c_str(), caption.c_str(), text.c_str());
}

bool ScriptedSetupUi::CreateMainWindow(std::string_view title, int, int) {
  std::lock_guard<std::mutex> lock(m_);
  title_ = Cp932ToUtf8(title);
  main_open_ = true;
  return true;
}

void ScriptedSetupUi::SetPicture(std::vector<uint32_t> pixels, int w, int h) {
  picture_ = std::move(pixels);
  pic_w_ = w;
  pic_h_ = h;
}

void ScriptedSetupUi::DestroyMainWindow() {
  std::lock_guard<std::mutex> lock(m_);
  main_open_ = false;
}

bool ScriptedSetupUi::Poll(SetupMessage& msg) {
  std::unique_lock<std::mutex> lock(m_);
  if (pending_) {
    pending_ = false;
    Trigger t = pending_trigger_;
    if (t.action == "click") {
      // The click is the main thread's: the worker goes on once it has been handled.
      lock.unlock();
      // The handler runs unlocked because it may set texts, which lock m_, or close the dialog.
      // Unless it closes the dialog, holding_ keeps the worker parked meanwhile.
      if (modeless_ && modeless_handler_) modeless_handler_(*modeless_, t.id);
      lock.lock();
      holding_ = false;
      cv_.notify_all();
      // The click went to the dialog, so the caller gets no message; queued ones wait for the next
      // call.
      return false;
    }
    // Closing or leaving the program: the worker stays held until the progress window
    // goes, which the program does only after it has asked the copy to stop.
    msg.kind = t.action == "close" ? SetupMessage::kClose : SetupMessage::kEscape;
    msg.code = 0;
    return true;
  }
  if (queue_.empty()) return false;
  msg = queue_.front();
  queue_.pop_front();
  return true;
}

void ScriptedSetupUi::PostQuit(int code) {
  std::lock_guard<std::mutex> lock(m_);
  queue_.push_back({SetupMessage::kQuit, code});
}

SetupBoxResult ScriptedSetupUi::ShowBox(std::string_view text, std::string_view caption,
                                        SetupBoxButtons buttons, bool) {
  Log("box", Cp932ToUtf8(caption), Cp932ToUtf8(text));
  std::lock_guard<std::mutex> lock(m_);
  std::string answer = "ok";
  if (!boxes_.empty()) {
    answer = boxes_.front();
    boxes_.pop_front();
  }
  // A box with only an OK button uses up an answer too, so the script has to count it, but
  // "cancel" still comes back as kOk.
  if (buttons == SetupBoxButtons::kOk) return SetupBoxResult::kOk;
  return answer == "cancel" ? SetupBoxResult::kCancel : SetupBoxResult::kOk;
}

// Sends kDialogInit, then plays the actions until the handler ends the dialog. "check 5 1 click 1"
// ticks control 5 without calling the handler, then calls it with id 1.
int ScriptedSetupUi::RunModalDialog(const DialogTemplate& t, const DialogHandler& handler) {
  Log("dialog", Cp932ToUtf8(t.title), std::to_string(t.id));
  std::string actions = "click 1";
  {
    // The lock must be gone before the Dialog is built, since its constructor calls SetText.
    std::lock_guard<std::mutex> lock(m_);
    auto it = dialog_actions_.find(t.id);
    if (it != dialog_actions_.end() && !it->second.empty()) {
      actions = it->second.front();
      it->second.pop_front();
    }
  }
  Dialog d(*this, t);
  handler(d, kDialogInit);
  std::istringstream words(actions);
  std::string a;
  while (!d.ended() && words >> a) {
    int id = 0;
    words >> id;
    if (a == "click") {
      handler(d, id);
    } else if (a == "check") {
      int v = 0;
      words >> v;
      d.SetCheck(id, v != 0);
    }
  }
  // With the actions used up, the handler hears of the close box; if it still does not call End,
  // kDialogCloseId is the result.
  if (!d.ended()) handler(d, kDialogCloseId);
  return d.ended() ? d.result() : kDialogCloseId;
}

bool ScriptedSetupUi::BrowseFolder(std::string_view title, std::string_view initial, std::string& out) {
  Log("browse", Cp932ToUtf8(title), Cp932ToUtf8(initial));
  std::lock_guard<std::mutex> lock(m_);
  // No answer left counts as a cancel; out stays untouched either way.
  if (browses_.empty()) return false;
  std::string answer = browses_.front();
  browses_.pop_front();
  if (answer == "cancel") return false;
  out = Utf8ToCp932(answer);
  return true;
}

bool ScriptedSetupUi::OpenModelessDialog(const DialogTemplate& t, const DialogHandler& handler) {
  Log("progress", Cp932ToUtf8(t.title), std::to_string(t.id));
  auto d = std::make_unique<Dialog>(*this, t);
  Dialog* raw = d.get();
  {
    std::lock_guard<std::mutex> lock(m_);
    modeless_ = std::move(d);
    modeless_id_ = t.id;
    modeless_handler_ = handler;
  }
  // Called after the lock is released, as the handler may set texts. modeless_ owns the dialog
  // that raw points to.
  handler(*raw, kDialogInit);
  return true;
}

void ScriptedSetupUi::UpdateModelessDialog(int bar_id, int position, int text_id, std::string_view text) {
  std::unique_lock<std::mutex> lock(m_);
  // An update that arrives after the close is dropped.
  if (!modeless_) return;
  bars_.push_back(position);
  texts_[{modeless_id_, text_id}] = Cp932ToUtf8(text);
  (void)bar_id;
  // Only the front trigger is looked at, so they fire in script order, at most one per update.
  // With triggers at 30 and 60, a jump of the bar from 10 to 100 fires the first, and the second
  // waits for the next update.
  if (holding_ || triggers_.empty() || position < triggers_.front().percent) return;
  pending_trigger_ = triggers_.front();
  triggers_.pop_front();
  pending_ = true;
  holding_ = true;
  // Waiting gives up m_, which lets Poll take the trigger. A handled click or CloseModelessDialog
  // ends the wait.
  cv_.wait(lock, [&] { return !holding_ || !modeless_; });
}

void ScriptedSetupUi::CloseModelessDialog() {
  std::lock_guard<std::mutex> lock(m_);
  modeless_.reset();
  modeless_handler_ = nullptr;
  // A trigger not yet taken is dropped, so Poll cannot deliver it once the dialog is gone.
  pending_ = false;
  holding_ = false;
  cv_.notify_all();
}

void ScriptedSetupUi::Release() { CloseModelessDialog(); }

std::vector<ScriptedSetupUi::Shown> ScriptedSetupUi::shown() const {
  std::lock_guard<std::mutex> lock(m_);
  return shown_;
}

std::string ScriptedSetupUi::title() const {
  std::lock_guard<std::mutex> lock(m_);
  return title_;
}

std::vector<int> ScriptedSetupUi::bar_positions() const {
  std::lock_guard<std::mutex> lock(m_);
  return bars_;
}

std::string ScriptedSetupUi::control_text(int dialog_id, int control_id) const {
  std::lock_guard<std::mutex> lock(m_);
  auto it = texts_.find({dialog_id, control_id});
  return it == texts_.end() ? std::string() : it->second;
}

}  // namespace plat
