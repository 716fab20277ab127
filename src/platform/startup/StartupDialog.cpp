// The start-up dialog on GTK 3: a notebook of three pages above OK and Cancel.
#include "platform/startup/StartupDialog.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>

#include "platform/sys/Charset.h"
#include "platform/window/Window.h"

namespace plat {

namespace {

// Shows a modal GTK dialog built from a StartupDialogSpec and reports whether OK was pressed.
// Signal handlers pass the user's actions to callbacks in the description, and the size list and
// the hosted page are filled again from it when those callbacks may have changed it. Filling a
// widget emits the same signals as a user does, so the size list blocks its handler and the hosted
// page raises a flag. Timers and handlers point at objects on RunStartupDialog's stack, which is
// why it stops them before it returns. Without a display nothing is shown and the answer is OK.
bool GtkUp() {
  static int state = -1;  // gtk_init_check may be tried only once per process
  if (state < 0) state = gtk_init_check(nullptr, nullptr) ? 1 : 0;
  return state == 1;
}

// Works off the events already waiting and returns when there are none. It serves the time after
// gtk_dialog_run, when no main loop is running.
void PumpGtk() {
  while (gtk_events_pending()) gtk_main_iteration();
}

void OnComboChanged(GtkComboBox* combo, gpointer data) {
  auto* spec = static_cast<StartupDialogSpec*>(data);
  int i = gtk_combo_box_get_active(combo);
  // The index is -1 while no entry is active, and that is not reported as a choice.
  if (i >= 0 && spec->on_list_changed) spec->on_list_changed(i);
}

// Fills the size list from the dialog's description without calling back into it: the
// selection shown is the one the description holds already.
void ShowSizeList(GtkWidget* combo, StartupDialogSpec& spec) {
  // Blocking matches both the function and the data pointer, so &spec has to be the same pointer
  // that was given to g_signal_connect.
  g_signal_handlers_block_by_func(combo, reinterpret_cast<gpointer>(OnComboChanged), &spec);
  gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(combo));
  for (const auto& item : spec.list_items) {
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), Cp932ToUtf8(item).c_str());
  }
  // A selection outside the list leaves the box without an active entry: with 3 items, 0 to 2 are
  // shown, while -1 and 3 are not.
  if (spec.list_selection >= 0 && spec.list_selection < static_cast<int>(spec.list_items.size())) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), spec.list_selection);
  }
  g_signal_handlers_unblock_by_func(combo, reinterpret_cast<gpointer>(OnComboChanged), &spec);
}

// Reports the new check state first and redraws the size list afterwards, so that changes the
// callback makes to the list items or the selection become visible.
void OnCheckToggled(GtkToggleButton* button, gpointer data) {
  auto* spec = static_cast<StartupDialogSpec*>(data);
  if (!spec->on_check_changed) return;
  spec->on_check_changed(gtk_toggle_button_get_active(button) != 0);
  // The list widget travels as object data on the check button, because the handler's one data
  // pointer is taken by the description.
  auto* combo = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(button), "tvos-size-list"));
  if (combo) ShowSizeList(combo, *spec);
}

GtkWidget* BuildSettingsPage(StartupDialogSpec& spec) {
  GtkWidget* frame = gtk_frame_new(Cp932ToUtf8(spec.group_label).c_str());
  gtk_container_set_border_width(GTK_CONTAINER(frame), 8);
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
  gtk_container_set_border_width(GTK_CONTAINER(grid), 8);
  gtk_container_add(GTK_CONTAINER(frame), grid);

  GtkWidget* label = gtk_label_new(Cp932ToUtf8(spec.list_label).c_str());
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_grid_attach(GTK_GRID(grid), label, 0, 0, 1, 1);
  GtkWidget* combo = gtk_combo_box_text_new();
  g_signal_connect(combo, "changed", G_CALLBACK(OnComboChanged), &spec);
  // Has to come after the connect above, since it blocks and unblocks that very handler.
  ShowSizeList(combo, spec);
  gtk_grid_attach(GTK_GRID(grid), combo, 1, 0, 1, 1);

  GtkWidget* check = gtk_check_button_new_with_label(Cp932ToUtf8(spec.check_label).c_str());
  // Set before "toggled" is connected, so the initial state is not reported as a change by the
  // user.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), spec.checked);
  g_object_set_data(G_OBJECT(check), "tvos-size-list", combo);
  g_signal_connect(check, "toggled", G_CALLBACK(OnCheckToggled), &spec);
  gtk_grid_attach(GTK_GRID(grid), check, 0, 1, 2, 1);
  return frame;
}

// The hosted page: widgets that show the owner's state and forward the user's actions.
struct ControlPage {
  // Borrowed, not owned: it points into the caller's StartupDialogSpec and must outlive the
  // widgets.
  ControlPageSpec* spec = nullptr;
  std::vector<std::pair<int, GtkWidget*>> choices;
  GtkWidget* list = nullptr;
  // row_buttons, row_combos and the description's row_labels share one index, the row number.
  std::vector<GtkWidget*> row_buttons;
  std::vector<GtkWidget*> row_combos;
  GtkWidget* info = nullptr;
  GtkWidget* live = nullptr;
  // 0 means that no timer was started, and then there is none to remove.
  guint timer = 0;
  // True while the code itself sets widgets; the choice, list and row combo handlers return early
  // then.
  bool refreshing = false;
};

// Copies the owner's current state into the widgets. GTK emits "toggled" and "changed" from inside
// the set calls, so without the flag each change made here would come back as a user action and
// start another refresh. The page may have been left empty, and callbacks may be unset; each is
// tested before use.
void RefreshControlPage(ControlPage* page) {
  ControlPageSpec& spec = *page->spec;
  page->refreshing = true;
  // -1 stands for no choice. If no id matches, the radio buttons are left as they are.
  const int chosen = spec.chosen ? spec.chosen() : -1;
  for (auto& [id, radio] : page->choices) {
    if (id == chosen) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radio), TRUE);
  }
  if (page->list && spec.list_selection) gtk_combo_box_set_active(GTK_COMBO_BOX(page->list), spec.list_selection());
  int marked = spec.marked_row ? spec.marked_row() : -1;
  for (size_t i = 0; i < page->row_combos.size(); ++i) {
    if (spec.row_selection) gtk_combo_box_set_active(GTK_COMBO_BOX(page->row_combos[i]), spec.row_selection(static_cast<int>(i)));
    std::string label = Cp932ToUtf8(spec.row_labels[i]);
    if (static_cast<int>(i) == marked) label = "▶ " + label;
    // The label is rebuilt from the plain text each time, so a row that is no longer marked loses
    // its mark.
    gtk_button_set_label(GTK_BUTTON(page->row_buttons[i]), label.c_str());
  }
  if (page->info && spec.info_text) gtk_label_set_text(GTK_LABEL(page->info), Cp932ToUtf8(spec.info_text()).c_str());
  if (page->live && spec.live_text) gtk_label_set_text(GTK_LABEL(page->live), Cp932ToUtf8(spec.live_text()).c_str());
  page->refreshing = false;
}

// All push buttons share this handler and are told apart by the id stored on the widget. The page
// is refreshed afterwards because the callback may have changed any of the state it shows.
void OnPageButton(GtkButton* button, gpointer data) {
  auto* page = static_cast<ControlPage*>(data);
  int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "tvos-id"));
  if (page->spec->on_button) page->spec->on_button(id);
  RefreshControlPage(page);
}

void OnPageChoice(GtkToggleButton* radio, gpointer data) {
  auto* page = static_cast<ControlPage*>(data);
  // Only the choice that was picked speaks; the one let go and the page's own refresh not.
  if (page->refreshing || !gtk_toggle_button_get_active(radio)) return;
  int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(radio), "tvos-id"));
  if (page->spec->on_button) page->spec->on_button(id);
  RefreshControlPage(page);
}

// A click on a row's label reports the row number, counted from 0, and the refresh then moves the
// mark to whatever row the owner now names.
void OnPageRowLabel(GtkButton* button, gpointer data) {
  auto* page = static_cast<ControlPage*>(data);
  int row = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "tvos-id"));
  if (page->spec->on_row_label) page->spec->on_row_label(row);
  RefreshControlPage(page);
}

void OnPageList(GtkComboBox* combo, gpointer data) {
  auto* page = static_cast<ControlPage*>(data);
  if (page->refreshing) return;
  int i = gtk_combo_box_get_active(combo);
  if (i >= 0 && page->spec->on_list) page->spec->on_list(i);
  // Runs even if nothing was reported, which puts the box back to the owner's selection.
  RefreshControlPage(page);
}

void OnPageRowCombo(GtkComboBox* combo, gpointer data) {
  auto* page = static_cast<ControlPage*>(data);
  if (page->refreshing) return;
  int row = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(combo), "tvos-id"));
  int i = gtk_combo_box_get_active(combo);
  // Passes on two indexes: the row, stored on the widget when it was built, and the entry picked
  // in that row's box.
  if (i >= 0 && page->spec->on_row_choice) page->spec->on_row_choice(row, i);
  RefreshControlPage(page);
}

// Lets the owner do its periodic work first, so the refresh shows the result. It keeps repeating
// until RunStartupDialog removes the source.
gboolean OnPageTimer(gpointer data) {
  auto* page = static_cast<ControlPage*>(data);
  if (page->spec->on_timer) page->spec->on_timer();
  RefreshControlPage(page);
  return G_SOURCE_CONTINUE;
}

GtkWidget* BuildControlPage(ControlPage* page) {
  ControlPageSpec& spec = *page->spec;
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_container_set_border_width(GTK_CONTAINER(box), 8);
  // Without rows the page stays an empty box. The widget pointers remain null and the timer 0,
  // which RefreshControlPage and RunStartupDialog both allow for.
  if (spec.row_labels.empty()) return box;

  GtkWidget* top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  GtkWidget* group = nullptr;
  for (const auto& [id, label] : spec.choices) {
    // The first button gets no group and so starts one; each later button joins through the one
    // before it, which makes them exclude each other.
    GtkWidget* r = gtk_radio_button_new_with_label_from_widget(group ? GTK_RADIO_BUTTON(group) : nullptr,
                                                               Cp932ToUtf8(label).c_str());
    group = r;
    g_object_set_data(G_OBJECT(r), "tvos-id", GINT_TO_POINTER(id));
    g_signal_connect(r, "toggled", G_CALLBACK(OnPageChoice), page);
    gtk_box_pack_start(GTK_BOX(top), r, FALSE, FALSE, 0);
    page->choices.emplace_back(id, r);
  }
  if (group) gtk_box_pack_start(GTK_BOX(top), gtk_separator_new(GTK_ORIENTATION_VERTICAL), FALSE, FALSE, 6);
  for (const auto& [id, label] : spec.buttons) {
    GtkWidget* b = gtk_button_new_with_label(Cp932ToUtf8(label).c_str());
    g_object_set_data(G_OBJECT(b), "tvos-id", GINT_TO_POINTER(id));
    g_signal_connect(b, "clicked", G_CALLBACK(OnPageButton), page);
    gtk_box_pack_start(GTK_BOX(top), b, FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(box), top, FALSE, FALSE, 0);

  GtkWidget* device = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_box_pack_start(GTK_BOX(device), gtk_label_new(Cp932ToUtf8(spec.list_label).c_str()), FALSE, FALSE, 0);
  page->list = gtk_combo_box_text_new();
  for (const auto& item : spec.list_items) {
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(page->list), Cp932ToUtf8(item).c_str());
  }
  g_signal_connect(page->list, "changed", G_CALLBACK(OnPageList), page);
  gtk_box_pack_start(GTK_BOX(device), page->list, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), device, FALSE, FALSE, 0);

  // Two columns of rows: all of them fit the page, whatever the texts below need.
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 2);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 6);
  gtk_widget_set_margin_top(grid, 6);
  // Rounded up, so the left column takes the odd row. With 13 rows it is 7: rows 0 to 6 go left,
  // and rows 7 to 12 go right.
  const size_t per_column = (spec.row_labels.size() + 1) / 2;
  for (size_t i = 0; i < spec.row_labels.size(); ++i) {
    GtkWidget* label = gtk_button_new_with_label(Cp932ToUtf8(spec.row_labels[i]).c_str());
    gtk_button_set_relief(GTK_BUTTON(label), GTK_RELIEF_NONE);
    g_object_set_data(G_OBJECT(label), "tvos-id", GINT_TO_POINTER(static_cast<int>(i)));
    g_signal_connect(label, "clicked", G_CALLBACK(OnPageRowLabel), page);
    GtkWidget* combo = gtk_combo_box_text_new();
    for (const auto& c : spec.row_choices) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), Cp932ToUtf8(c).c_str());
    g_object_set_data(G_OBJECT(combo), "tvos-id", GINT_TO_POINTER(static_cast<int>(i)));
    g_signal_connect(combo, "changed", G_CALLBACK(OnPageRowCombo), page);
    const int column = static_cast<int>(i / per_column) * 2, line = static_cast<int>(i % per_column);
    gtk_widget_set_hexpand(combo, TRUE);
    gtk_grid_attach(GTK_GRID(grid), label, column, line, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), combo, column + 1, line, 1, 1);
    page->row_buttons.push_back(label);
    page->row_combos.push_back(combo);
  }
  gtk_box_pack_start(GTK_BOX(box), grid, FALSE, FALSE, 0);
  // The armed row's label carries a mark; every label has room for it, so arming a row
  // does not shift the columns.
  int label_width = 0;
  for (size_t i = 0; i < page->row_buttons.size(); ++i) {
    GtkWidget* b = page->row_buttons[i];
    // The mark is put on every label just for measuring; RefreshControlPage below sets the real
    // labels again.
    gtk_button_set_label(GTK_BUTTON(b), ("▶ " + Cp932ToUtf8(spec.row_labels[i])).c_str());
    int w = 0;
    gtk_widget_get_preferred_width(b, nullptr, &w);
    label_width = std::max(label_width, w);
  }
  // All buttons get the widest natural width found; -1 leaves the height to GTK.
  for (GtkWidget* b : page->row_buttons) gtk_widget_set_size_request(b, label_width, -1);

  // The longest information texts take three lines; the room for them is kept whichever
  // row is armed, so the rows above never move.
  page->info = gtk_label_new("\n\n");
  gtk_label_set_line_wrap(GTK_LABEL(page->info), TRUE);
  gtk_label_set_xalign(GTK_LABEL(page->info), 0.0f);
  gtk_label_set_yalign(GTK_LABEL(page->info), 0.0f);
  gtk_widget_set_margin_top(page->info, 8);
  int info_height = 0;
  // Measured while the label still holds its two line breaks, that is three empty lines. The
  // refresh below replaces the text, but the size request stays as a minimum.
  gtk_widget_get_preferred_height(page->info, &info_height, nullptr);
  gtk_widget_set_size_request(page->info, -1, info_height);
  gtk_box_pack_start(GTK_BOX(box), page->info, FALSE, FALSE, 0);
  page->live = gtk_label_new("");
  gtk_widget_set_halign(page->live, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(box), page->live, FALSE, FALSE, 0);
  // The signals are connected by now, but the refreshing flag keeps this first fill from reaching
  // the owner's callbacks.
  RefreshControlPage(page);
  if (spec.timer_ms > 0) page->timer = g_timeout_add(static_cast<guint>(spec.timer_ms), OnPageTimer, page);
  return box;
}

// The window that takes a request to come forward: the box over the dialog while one is
// open, else the dialog.
struct FrontRequest {
  StartupDialogSpec* spec = nullptr;
  GtkWidget* front = nullptr;
};

gboolean OnFrontTimer(gpointer data) {
  auto* request = static_cast<FrontRequest*>(data);
  // The request is asked for on each tick, and the window to raise is whichever one front names at
  // that moment.
  if (request->front && request->spec->front_requested && request->spec->front_requested()) {
    gtk_window_present(GTK_WINDOW(request->front));
  }
  return G_SOURCE_CONTINUE;
}

void OnSwitchPage(GtkNotebook*, GtkWidget*, guint index, gpointer data) {
  auto* page = static_cast<ControlPage*>(data);
  // Index 1 is the hosted page, the second one appended, so the order of the append calls matters.
  // Each other page reports false, also on a switch from page 0 to page 2 that never showed the
  // hosted one.
  if (page->spec->on_shown) page->spec->on_shown(index == 1);
}

GtkWidget* BuildReportPage(const StartupDialogSpec& spec) {
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_container_set_border_width(GTK_CONTAINER(scroll), 8);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_monospace(GTK_TEXT_VIEW(view), TRUE);
  // Keeps the read-only text out of the keyboard focus order.
  gtk_widget_set_can_focus(view, FALSE);
  std::string text = Cp932ToUtf8(spec.report_text);
  // -1 makes GTK read up to the terminating zero. The buffer keeps its own copy, so the local
  // string may go.
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.c_str(), -1);
  gtk_container_add(GTK_CONTAINER(scroll), view);
  return scroll;
}

}  // namespace

// The headless test comes first, so that GTK is not even initialised in a headless run.
bool StartupDialogHasDisplay() { return !IsHeadless() && GtkUp(); }

StartupDialogResult RunStartupDialog(StartupDialogSpec& spec) {
  if (!StartupDialogHasDisplay()) {
    std::fprintf(stderr, "[%s] OK\n", Cp932ToUtf8(spec.caption).c_str());
    // The close callback runs here too, so the owner gets its call whether or not a dialog was
    // shown.
    if (spec.on_page2_closed) spec.on_page2_closed();
    return StartupDialogResult::kOk;
  }
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), Cp932ToUtf8(spec.caption).c_str());
  gtk_window_set_default_size(GTK_WINDOW(dialog), 560, 620);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  GtkWidget* cancel =
      gtk_dialog_add_button(GTK_DIALOG(dialog), Cp932ToUtf8(spec.cancel_label).c_str(), GTK_RESPONSE_CANCEL);
  GtkWidget* ok = gtk_dialog_add_button(GTK_DIALOG(dialog), Cp932ToUtf8(spec.ok_label).c_str(), GTK_RESPONSE_OK);
  (void)cancel;
  // Enter in the dialog counts as OK unless the focused widget uses the key itself.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  GtkWidget* notebook = gtk_notebook_new();
  gtk_container_set_border_width(GTK_CONTAINER(notebook), 6);
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), BuildSettingsPage(spec),
                           gtk_label_new(Cp932ToUtf8(spec.page1_name).c_str()));
  // Lives on this stack frame while handlers and the page timer hold its address, so both must be
  // finished with before the function returns.
  ControlPage control_page;
  control_page.spec = &spec.page2;
  GtkWidget* page2 = BuildControlPage(&control_page);
  g_signal_connect(notebook, "switch-page", G_CALLBACK(OnSwitchPage), &control_page);
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page2, gtk_label_new(Cp932ToUtf8(spec.page2_name).c_str()));
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), BuildReportPage(spec),
                           gtk_label_new(Cp932ToUtf8(spec.page3_name).c_str()));
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), notebook, TRUE, TRUE, 0);
  gtk_widget_show_all(dialog);
  // Focus goes to OK after the widgets are shown, instead of to a control on the first page.
  gtk_widget_grab_focus(ok);
  gtk_window_present(GTK_WINDOW(dialog));
  FrontRequest front{&spec, dialog};
  // Ticks every 100 ms inside the loops of both gtk_dialog_run calls below, so a request is also
  // served while the warning is open.
  guint front_timer = g_timeout_add(100, OnFrontTimer, &front);

  if (!spec.warning_text.empty()) {
    // The text is passed as an argument to "%s", so a percent sign in it is not read as a format.
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(dialog), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                            "%s", Cp932ToUtf8(spec.warning_text).c_str());
    gtk_window_set_title(GTK_WINDOW(box), Cp932ToUtf8(spec.warning_caption).c_str());
    front.front = box;
    gtk_dialog_run(GTK_DIALOG(box));
    // Points back to the dialog before the box is destroyed, so the timer is not left with a dead
    // widget.
    front.front = dialog;
    gtk_widget_destroy(box);
  }

  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  // The timers are removed before the widgets and the stack objects they use go away.
  g_source_remove(front_timer);
  if (control_page.timer) g_source_remove(control_page.timer);
  // Destroying the notebook removes its pages, and a page switch caused by that must not reach
  // on_shown.
  g_signal_handlers_disconnect_by_data(notebook, &control_page);
  // Taking the widgets down (a radio group losing its active member) must not be taken for
  // the user's choice.
  control_page.refreshing = true;
  // Closing destroys the pages: the hosted page saves what it edited.
  if (spec.on_page2_closed) spec.on_page2_closed();
  gtk_widget_destroy(dialog);
  // Handles what the destroy left waiting, so that the window is taken off the screen before the
  // caller goes on.
  PumpGtk();
  // Each response other than OK, the window's close button included, counts as a cancel.
  // on_page2_closed has run by then in either case.
  return response == GTK_RESPONSE_OK ? StartupDialogResult::kOk : StartupDialogResult::kCancel;
}

}  // namespace plat
