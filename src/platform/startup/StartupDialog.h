// The modal start-up dialog: a GTK 3 dialog with three tab pages (screen settings, a
// hosted page, a read-only report). Without a display it is answered at once with OK.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plat {

// All texts are CP932.
struct ControlPageSpec {
  // A choice of one among these (id, label), shown before the buttons; picking one sends
  // its id to on_button, and chosen() says which one the page shows.
  std::vector<std::pair<int, std::string>> choices;
  std::function<int()> chosen;
  std::vector<std::pair<int, std::string>> buttons;  // id, label
  std::string list_label;
  std::vector<std::string> list_items;
  std::vector<std::string> row_labels;
  std::vector<std::string> row_choices;
  std::function<void(int id)> on_button;
  std::function<void(int item)> on_list;
  std::function<void(int row)> on_row_label;
  std::function<void(int row, int choice)> on_row_choice;
  std::function<int()> list_selection;
  std::function<int(int row)> row_selection;  // -1: none
  std::function<int()> marked_row;            // -1: none
  std::function<std::string()> info_text;
  std::function<std::string()> live_text;
  int timer_ms = 0;
  std::function<void()> on_timer;
  std::function<void(bool shown)> on_shown;
};

struct StartupDialogSpec {
  std::string caption;
  std::string ok_label, cancel_label;
  // Page 1: a group with a labelled drop-down list and a check box.
  std::string page1_name, group_label, list_label, check_label;
  std::vector<std::string> list_items;
  int list_selection = 0;
  bool checked = false;
  std::function<void(int)> on_list_changed;
  // After it the list shows list_items and list_selection again: what it offers may
  // depend on the box.
  std::function<void(bool)> on_check_changed;
  // Page 2: a grid of rows (a label button and a drop-down each, in two columns so that
  // all of them stay in view) under a choice, a row of buttons and a drop-down, with an
  // information text (room for three lines) and a live text below, all shown from its
  // owner's state: after every action and every timer tick the controls read the state
  // again. Without rows the page holds only its name.
  std::string page2_name;
  ControlPageSpec page2;
  std::function<void()> on_page2_closed;
  // Page 3: a read-only multi-line text.
  std::string page3_name;
  std::string report_text;
  // A message box shown over the dialog once it is up (empty: none).
  std::string warning_text, warning_caption;
  // Asked every 100 ms while the dialog is open; true brings the dialog (or the box open
  // over it) to the front.
  std::function<bool()> front_requested;
};

enum class StartupDialogResult { kOk, kCancel };

// True when the dialog would be shown on a display (false headless or without GTK).
bool StartupDialogHasDisplay();
StartupDialogResult RunStartupDialog(StartupDialogSpec& spec);

}  // namespace plat
