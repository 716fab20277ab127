// The modal start-up dialog: a GTK 3 dialog with three tab pages (screen settings, a
// hosted page, a read-only report). Without a display it is answered at once with OK.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plat {

// All texts are CP932.
struct StartupDialogSpec {
  std::string caption;
  std::string ok_label, cancel_label;
  // Page 1: a group with a labelled drop-down list and a check box.
  std::string page1_name, group_label, list_label, check_label;
  std::vector<std::string> list_items;
  int list_selection = 0;
  bool checked = false;
  std::function<void(int)> on_list_changed;
  std::function<void(bool)> on_check_changed;
  // Page 2: built by its owner into the GTK container it is handed (a GtkWidget*);
  // without a builder the page holds only its name.
  std::string page2_name;
  std::function<void(void* gtk_container)> build_page2;
  std::function<void()> on_page2_closed;
  // Page 3: a read-only multi-line text.
  std::string page3_name;
  std::string report_text;
  // A message box shown over the dialog once it is up (empty: none).
  std::string warning_text, warning_caption;
};

enum class StartupDialogResult { kOk, kCancel };

// True when the dialog would be shown on a display (false headless or without GTK).
bool StartupDialogHasDisplay();
StartupDialogResult RunStartupDialog(StartupDialogSpec& spec);

}  // namespace plat
