// The start-up dialog on GTK 3: a notebook of three pages above OK and Cancel.
#include "platform/startup/StartupDialog.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "platform/sys/Charset.h"
#include "platform/window/Window.h"

namespace plat {

namespace {

bool GtkUp() {
  static int state = -1;  // gtk_init_check may be tried only once per process
  if (state < 0) state = gtk_init_check(nullptr, nullptr) ? 1 : 0;
  return state == 1;
}

void PumpGtk() {
  while (gtk_events_pending()) gtk_main_iteration();
}

void OnComboChanged(GtkComboBox* combo, gpointer data) {
  auto* spec = static_cast<StartupDialogSpec*>(data);
  int i = gtk_combo_box_get_active(combo);
  if (i >= 0 && spec->on_list_changed) spec->on_list_changed(i);
}

void OnCheckToggled(GtkToggleButton* button, gpointer data) {
  auto* spec = static_cast<StartupDialogSpec*>(data);
  if (spec->on_check_changed) spec->on_check_changed(gtk_toggle_button_get_active(button) != 0);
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
  for (const auto& item : spec.list_items) {
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), Cp932ToUtf8(item).c_str());
  }
  if (spec.list_selection >= 0 && spec.list_selection < static_cast<int>(spec.list_items.size())) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), spec.list_selection);
  }
  g_signal_connect(combo, "changed", G_CALLBACK(OnComboChanged), &spec);
  gtk_grid_attach(GTK_GRID(grid), combo, 1, 0, 1, 1);

  GtkWidget* check = gtk_check_button_new_with_label(Cp932ToUtf8(spec.check_label).c_str());
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), spec.checked);
  g_signal_connect(check, "toggled", G_CALLBACK(OnCheckToggled), &spec);
  gtk_grid_attach(GTK_GRID(grid), check, 0, 1, 2, 1);
  return frame;
}

GtkWidget* BuildReportPage(const StartupDialogSpec& spec) {
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_container_set_border_width(GTK_CONTAINER(scroll), 8);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_monospace(GTK_TEXT_VIEW(view), TRUE);
  gtk_widget_set_can_focus(view, FALSE);
  std::string text = Cp932ToUtf8(spec.report_text);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.c_str(), -1);
  gtk_container_add(GTK_CONTAINER(scroll), view);
  return scroll;
}

}  // namespace

bool StartupDialogHasDisplay() { return !IsHeadless() && GtkUp(); }

StartupDialogResult RunStartupDialog(StartupDialogSpec& spec) {
  if (!StartupDialogHasDisplay()) {
    std::fprintf(stderr, "[%s] OK\n", Cp932ToUtf8(spec.caption).c_str());
    if (spec.on_page2_closed) spec.on_page2_closed();
    return StartupDialogResult::kOk;
  }
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), Cp932ToUtf8(spec.caption).c_str());
  gtk_window_set_default_size(GTK_WINDOW(dialog), 520, 420);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  GtkWidget* cancel =
      gtk_dialog_add_button(GTK_DIALOG(dialog), Cp932ToUtf8(spec.cancel_label).c_str(), GTK_RESPONSE_CANCEL);
  GtkWidget* ok = gtk_dialog_add_button(GTK_DIALOG(dialog), Cp932ToUtf8(spec.ok_label).c_str(), GTK_RESPONSE_OK);
  (void)cancel;
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  GtkWidget* notebook = gtk_notebook_new();
  gtk_container_set_border_width(GTK_CONTAINER(notebook), 6);
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), BuildSettingsPage(spec),
                           gtk_label_new(Cp932ToUtf8(spec.page1_name).c_str()));
  GtkWidget* page2 = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_container_set_border_width(GTK_CONTAINER(page2), 8);
  if (spec.build_page2) spec.build_page2(page2);
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page2, gtk_label_new(Cp932ToUtf8(spec.page2_name).c_str()));
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), BuildReportPage(spec),
                           gtk_label_new(Cp932ToUtf8(spec.page3_name).c_str()));
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), notebook, TRUE, TRUE, 0);
  gtk_widget_show_all(dialog);
  gtk_widget_grab_focus(ok);
  gtk_window_present(GTK_WINDOW(dialog));

  if (!spec.warning_text.empty()) {
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(dialog), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                            "%s", Cp932ToUtf8(spec.warning_text).c_str());
    gtk_window_set_title(GTK_WINDOW(box), Cp932ToUtf8(spec.warning_caption).c_str());
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
  }

  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  // Closing destroys the pages: the hosted page saves what it edited.
  if (spec.on_page2_closed) spec.on_page2_closed();
  gtk_widget_destroy(dialog);
  PumpGtk();
  return response == GTK_RESPONSE_OK ? StartupDialogResult::kOk : StartupDialogResult::kCancel;
}

}  // namespace plat
