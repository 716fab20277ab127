// The installer windows on GTK 3. Everything runs on the main thread; the worker's
// progress updates are handed over through an idle callback.
#include <gtk/gtk.h>

#include <map>
#include <mutex>

#include "platform/setupui/SetupUi.h"
#include "platform/sys/Charset.h"
#include "platform/sys/Path.h"

namespace plat {
namespace {

// Dialog units to pixels: the layouts were drawn for a small dialog font, GTK's widgets
// need more room, above all in height.
int PxX(int dlu) { return dlu * 2; }
// Multiplying first keeps the factor of 2.5 in integers: 14 units give 35 pixels, and 7 give 17,
// rounded down.
int PxY(int dlu) { return dlu * 5 / 2; }

// A window of widgets at fixed places, found again by their control ids. Clicks, Escape and the
// close box all arrive at one handler as an id. End only records the result; the window itself
// lives until the destructor.
class GtkDialogWindow : public SetupDialog {
 public:
  // Builds the window hidden. The signals keep a bare pointer to this object, so it must not move
  // while the window exists.
  GtkDialogWindow(const DialogTemplate& t, GtkWindow* owner, const DialogHandler& handler, bool modal)
      : handler_(handler) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // Texts come in code page 932, while GTK takes UTF-8; SetText and GetText convert at the same
    // border.
    gtk_window_set_title(window_, Cp932ToUtf8(t.title).c_str());
    gtk_window_set_resizable(window_, FALSE);
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    if (owner) gtk_window_set_transient_for(window_, owner);
    gtk_window_set_modal(window_, modal);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, PxX(t.width), PxY(t.height));
    gtk_container_add(GTK_CONTAINER(window_), fixed);
    for (const DialogControl& c : t.controls) {
      std::string text = Cp932ToUtf8(c.text);
      GtkWidget* w = nullptr;
      switch (c.kind) {
        case ControlKind::kButton:
        case ControlKind::kDefaultButton:
          w = gtk_button_new_with_label(text.c_str());
          // The id travels with the widget, so one static callback can serve all the buttons.
          g_object_set_data(G_OBJECT(w), "tvos-id", GINT_TO_POINTER(c.id));
          g_signal_connect(w, "clicked", G_CALLBACK(OnClicked), this);
          if (c.kind == ControlKind::kDefaultButton) {
            // GTK accepts a widget as the window's default only if it has this flag; Show makes it
            // the default later.
            gtk_widget_set_can_default(w, TRUE);
            default_ = w;
          }
          break;
        case ControlKind::kStatic:
        case ControlKind::kStaticCentred:
          w = gtk_label_new(text.c_str());
          gtk_label_set_xalign(GTK_LABEL(w), c.kind == ControlKind::kStatic ? 0.0f : 0.5f);
          break;
        case ControlKind::kReadOnlyEdit:
          w = gtk_entry_new();
          gtk_entry_set_text(GTK_ENTRY(w), text.c_str());
          gtk_editable_set_editable(GTK_EDITABLE(w), FALSE);
          // Keeps the keyboard focus on controls the user can operate.
          gtk_widget_set_can_focus(w, FALSE);
          break;
        case ControlKind::kCheckBox:
          w = gtk_check_button_new_with_label(text.c_str());
          break;
        case ControlKind::kProgressBar:
          w = gtk_progress_bar_new();
          break;
      }
      gtk_widget_set_size_request(w, PxX(c.w), PxY(c.h));
      gtk_fixed_put(GTK_FIXED(fixed), w, PxX(c.x), PxY(c.y));
      // If two controls share an id, the later one takes the entry; the earlier stays visible but
      // can no longer be reached by id.
      controls_[c.id] = {c.kind, w};
    }
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);
  }
  ~GtkDialogWindow() override {
    // Destroying the window also destroys the widgets inside it.
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
  }

  // Kept apart from the constructor so that the kDialogInit handler can fill in the controls
  // before the user sees them.
  void Show() {
    gtk_widget_show_all(GTK_WIDGET(window_));
    if (default_) {
      gtk_window_set_default(window_, default_);
      gtk_widget_grab_focus(default_);
    }
    gtk_window_present(window_);
  }

  // Ids that are not in the dialog are ignored, and a progress bar has no text to set. The default
  // case covers push buttons and check boxes alike, since a GTK check button is a button.
  void SetText(int id, std::string_view cp932) override {
    auto it = controls_.find(id);
    if (it == controls_.end()) return;
    std::string t = Cp932ToUtf8(cp932);
    GtkWidget* w = it->second.widget;
    switch (it->second.kind) {
      case ControlKind::kStatic:
      case ControlKind::kStaticCentred: gtk_label_set_text(GTK_LABEL(w), t.c_str()); break;
      case ControlKind::kReadOnlyEdit: gtk_entry_set_text(GTK_ENTRY(w), t.c_str()); break;
      case ControlKind::kProgressBar: break;
      default: gtk_button_set_label(GTK_BUTTON(w), t.c_str());
    }
  }
  // The text belongs to the widget, and the conversion returns a copy. An unknown id or a progress
  // bar gives an empty string.
  std::string GetText(int id) override {
    auto it = controls_.find(id);
    if (it == controls_.end()) return {};
    GtkWidget* w = it->second.widget;
    const char* t = nullptr;
    switch (it->second.kind) {
      case ControlKind::kStatic:
      case ControlKind::kStaticCentred: t = gtk_label_get_text(GTK_LABEL(w)); break;
      case ControlKind::kReadOnlyEdit: t = gtk_entry_get_text(GTK_ENTRY(w)); break;
      case ControlKind::kProgressBar: break;
      default: t = gtk_button_get_label(GTK_BUTTON(w));
    }
    return t ? Utf8ToCp932(t) : std::string();
  }
  void SetCheck(int id, bool checked) override {
    auto it = controls_.find(id);
    if (it != controls_.end() && it->second.kind == ControlKind::kCheckBox)
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(it->second.widget), checked);
  }
  // False for an unknown id or another kind of control, so the cast below only meets check boxes.
  bool GetCheck(int id) override {
    auto it = controls_.find(id);
    return it != controls_.end() && it->second.kind == ControlKind::kCheckBox &&
           gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(it->second.widget));
  }
  void SetBar(int id, int position) override {
    auto it = controls_.find(id);
    if (it == controls_.end() || it->second.kind != ControlKind::kProgressBar) return;
    // GTK wants a fraction from 0 to 1: 130 is cut to 100 and becomes 1.0, and -5 becomes 0.
    position = position < 0 ? 0 : position > 100 ? 100 : position;
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(it->second.widget), position / 100.0);
  }
  // Nothing is destroyed here, so a handler may go on using the dialog after this call;
  // RunModalDialog sees the flag once the handler has returned.
  void End(int result) override {
    ended_ = true;
    result_ = result;
  }
  bool ended() const { return ended_; }
  int result() const { return result_; }
  void Dispatch(int id) {
    if (handler_) handler_(*this, id);
  }

 private:
  struct Control {
    ControlKind kind;
    GtkWidget* widget;
  };
  static void OnClicked(GtkWidget* w, gpointer self) {
    static_cast<GtkDialogWindow*>(self)->Dispatch(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "tvos-id")));
  }
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkDialogWindow*>(self)->Dispatch(kDialogCloseId);
    // TRUE stops GTK from destroying the window itself, which would leave window_ dangling; the
    // handler decides whether to end.
    return TRUE;
  }
  // Escape in a dialog is its cancel, as the close box is.
  static gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer self) {
    // Other keys go on to GTK, which needs them for moving the focus and pressing buttons.
    if (e->keyval != GDK_KEY_Escape) return FALSE;
    static_cast<GtkDialogWindow*>(self)->Dispatch(kDialogCloseId);
    return TRUE;
  }

  DialogHandler handler_;
  GtkWindow* window_ = nullptr;
  GtkWidget* default_ = nullptr;
  // Borrowed widgets; their window owns them.
  std::map<int, Control> controls_;
  bool ended_ = false;
  int result_ = 0;
};

// Holds the main window, its picture and at most one modeless dialog. The main window's callbacks
// only queue messages, which the caller fetches with Poll. Progress updates go another way: they
// are stored under a mutex and applied by an idle callback on the main thread.
class GtkSetupUi : public SetupUi {
 public:
  ~GtkSetupUi() override {
    // The dialog goes first, as it was made transient for the main window.
    CloseModelessDialog();
    DestroyMainWindow();
  }

  bool CreateMainWindow(std::string_view title, int client_w, int client_h) override {
    main_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(main_, Cp932ToUtf8(title).c_str());
    gtk_window_set_resizable(main_, FALSE);
    gtk_window_set_position(main_, GTK_WIN_POS_CENTER);
    GtkWidget* area = gtk_drawing_area_new();
    // The size is asked for the drawing area and not the window, so the title bar and borders come
    // on top of it.
    gtk_widget_set_size_request(area, client_w, client_h);
    gtk_container_add(GTK_CONTAINER(main_), area);
    g_signal_connect(area, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(main_, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(main_, "key-press-event", G_CALLBACK(OnKey), this);
    area_ = area;
    gtk_widget_show_all(GTK_WIDGET(main_));
    return true;
  }

  void SetPicture(std::vector<uint32_t> pixels, int w, int h) override {
    // The surface reads straight from pixels_, so it has to go before the vector is replaced.
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = nullptr;
    pixels_ = std::move(pixels);
    // Too few pixels would let cairo read past the end: 640 by 480 needs 307200. Such input leaves
    // no picture. The product is taken in size_t so that it does not overflow an int.
    if (w <= 0 || h <= 0 || pixels_.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) return;
    // RGB24 still uses 32 bits a pixel with the top byte unused, so a row of 640 takes 2560 bytes.
    surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels_.data()),
                                                   CAIRO_FORMAT_RGB24, w, h, w * 4);
    if (area_) gtk_widget_queue_draw(area_);
  }

  // The pointers are cleared, so the destructor may call this again after the caller did. area_ is
  // a child of the window and goes with it.
  void DestroyMainWindow() override {
    if (main_) gtk_widget_destroy(GTK_WIDGET(main_));
    main_ = nullptr;
    area_ = nullptr;
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = nullptr;
  }

  // Lets GTK handle what is pending without blocking, then hands out the oldest message, one per
  // call. False means that nothing is queued, not that the program should end.
  bool Poll(SetupMessage& msg) override {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    if (queue_.empty()) return false;
    msg = queue_.front();
    queue_.erase(queue_.begin());
    return true;
  }

  // Joins the end of the queue, so messages already waiting are delivered before it.
  void PostQuit(int code) override { queue_.push_back({SetupMessage::kQuit, code}); }

  SetupBoxResult ShowBox(std::string_view text, std::string_view caption, SetupBoxButtons buttons,
                         bool owned) override {
    // The text goes in through "%s", so a percent sign in it is not taken for a format.
    GtkWidget* box = gtk_message_dialog_new(
        owned ? main_ : nullptr, GTK_DIALOG_MODAL,
        buttons == SetupBoxButtons::kOk ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
        buttons == SetupBoxButtons::kOk ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
        Cp932ToUtf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(box), Cp932ToUtf8(caption).c_str());
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    int r = gtk_dialog_run(GTK_DIALOG(box));
    // Destroying the box is followed by a run of the pending events, so that it leaves the screen
    // before the caller goes on with long work.
    gtk_widget_destroy(box);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    // Closing the box without a button gives another response and so counts as cancel, even when
    // OK was the only button.
    return r == GTK_RESPONSE_OK ? SetupBoxResult::kOk : SetupBoxResult::kCancel;
  }

  int RunModalDialog(const DialogTemplate& t, const DialogHandler& handler) override {
    GtkDialogWindow d(t, main_, handler, true);
    // If the handler already calls End here, the loop below does not run and its result is
    // returned at once.
    handler(d, kDialogInit);
    d.Show();
    while (!d.ended()) gtk_main_iteration();
    return d.result();
  }

  bool BrowseFolder(std::string_view title, std::string_view initial, std::string& out) override {
    GtkWidget* chooser = gtk_file_chooser_dialog_new(
        Cp932ToUtf8(title).c_str(), main_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "キャンセル",
        GTK_RESPONSE_CANCEL, "選択", GTK_RESPONSE_ACCEPT, nullptr);
    // The caller gets a file system path, which a remote location may not have.
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    // A start folder that cannot be resolved is skipped, and the chooser opens where GTK likes.
    if (auto disk = ResolvePath(initial)) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), disk->c_str());
    bool ok = false;
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
      // The name can be null even after an accept; `out` is written only when there is one. GLib
      // allocated it, so g_free releases it.
      if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
        out = Utf8ToCp932(name);
        g_free(name);
        ok = true;
      }
    }
    gtk_widget_destroy(chooser);
    return ok;
  }

  bool OpenModelessDialog(const DialogTemplate& t, const DialogHandler& handler) override {
    // Also drops an update still waiting for the old dialog, which would otherwise show in the new
    // one.
    CloseModelessDialog();
    modeless_ = std::make_unique<GtkDialogWindow>(t, main_, handler, false);
    handler(*modeless_, kDialogInit);
    modeless_->Show();
    return true;
  }

  // Touches no widget, so the worker may call it. Only the newest values are kept: if 10, 11 and
  // 12 arrive before the main loop is idle, one callback runs and shows 12.
  void UpdateModelessDialog(int bar_id, int position, int text_id, std::string_view text) override {
    std::lock_guard<std::mutex> lock(update_m_);
    // The text is copied because the caller's view may be gone when the callback runs.
    update_ = {bar_id, position, text_id, std::string(text)};
    if (idle_ == 0) idle_ = g_idle_add(ApplyUpdate, this);
  }

  void CloseModelessDialog() override {
    {
      std::lock_guard<std::mutex> lock(update_m_);
      // Removed under the lock, so that no callback remains for a dialog that is about to go.
      if (idle_ != 0) g_source_remove(idle_);
      idle_ = 0;
    }
    modeless_.reset();
  }

 private:
  struct Update {
    int bar_id = 0, position = 0, text_id = 0;
    std::string text;
  };

  static gboolean ApplyUpdate(gpointer p) {
    auto* self = static_cast<GtkSetupUi*>(p);
    Update u;
    {
      std::lock_guard<std::mutex> lock(self->update_m_);
      // The source ends when this returns, so the next update has to add a new one.
      self->idle_ = 0;
      // Copied out so that the lock is not held during the GTK calls and the worker need not wait
      // for them.
      u = self->update_;
    }
    // Without a dialog the update is dropped.
    if (self->modeless_) {
      self->modeless_->SetBar(u.bar_id, u.position);
      self->modeless_->SetText(u.text_id, u.text);
    }
    return G_SOURCE_REMOVE;
  }
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer p) {
    auto* self = static_cast<GtkSetupUi*>(p);
    // White shows wherever the picture does not reach, or everywhere without one; the picture is
    // drawn unscaled from the top left corner.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (self->surface_) {
      cairo_set_source_surface(cr, self->surface_, 0, 0);
      cairo_paint(cr);
    }
    return TRUE;
  }
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer p) {
    // The window stays open until the caller reacts to the message and destroys it.
    static_cast<GtkSetupUi*>(p)->queue_.push_back({SetupMessage::kClose, 0});
    return TRUE;
  }
  static gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer p) {
    if (e->keyval != GDK_KEY_Escape) return FALSE;
    static_cast<GtkSetupUi*>(p)->queue_.push_back({SetupMessage::kEscape, 0});
    return TRUE;
  }

  GtkWindow* main_ = nullptr;
  GtkWidget* area_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
  // Memory behind surface_; it must not be changed in size while the surface exists.
  std::vector<uint32_t> pixels_;
  std::vector<SetupMessage> queue_;
  std::unique_ptr<GtkDialogWindow> modeless_;
  // Guards update_ and idle_, the two fields the worker shares with the main thread.
  std::mutex update_m_;
  Update update_;
  // The source id of the scheduled callback; 0, which GLib does not use as an id, means none.
  guint idle_ = 0;
};

}  // namespace

std::unique_ptr<SetupUi> CreateGtkSetupUi() {
  // Unlike gtk_init, this returns false when no display can be opened instead of ending the
  // program, so the caller gets null and can react.
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  return std::make_unique<GtkSetupUi>();
}

}  // namespace plat
