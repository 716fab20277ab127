// The installer's settings from ".\setup.dat" and its shortcut set from ".\setup_sc.dat":
// '@'-separated fields with "//" comments, each keeping, clearing or replacing a default.
#pragma once

#include <cstdint>
#include <string>

// The web site the web-link shortcut points at unless ".\setup_sc.dat" names one.
extern const char* const WebLinkAddress;

// Every setting as read (Shift-JIS), in the order of ".\setup.dat".
struct InstallSettingsRecord {
  std::string maker = "maker";
  std::string title = "app title";
  std::string mainProgram = "main.exe";
  std::string dataFile = "file.dat";
  std::string uninstaller = "uninst.exe";
  std::string uninstallerSwitch = "-f";
  std::string uninstallerData = "uninst.dat";
  std::string sourceFolder = ".\\Data";
  std::string flagText;
  std::string finishCaption = "インストールの終了";
  std::string finishText = "\n　インストールは正常に終了しました。　";
  std::string errorCaption = "インストールのエラー";
  std::string errorText = "\n　インストール中にエラーが発生しました。　\n\n　　　処理を中断しました。　\n";
  std::string interruptCaption = "インストールの中断";
  std::string interruptText = "\n　インストールを中断しました。　";
  std::string diskSpaceCaption = "インストールインフォメーション";
  std::string diskSpaceText =
      "\n　空き容量が足りないか、書き込みの出来ないドライブです。　　\n\n　　　　　　　インストールドライブを確認して下さい。\n";
  std::string depthCaption = "インストールインフォメーション";
  std::string depthText = "\n　インストールフォルダが深すぎます。　";
  std::string unusedTexts[7];
  std::string existingCaption = "インストールインフォメーション";
  std::string existingText;
};

extern InstallSettingsRecord InstallSettings;

// The shortcut set; created for the shortcut step with the defaults for a maker and title.
struct ShortcutSet {
  ShortcutSet(const std::string& maker_name, const std::string& app_title);

  std::string mainProgram = "main.exe";
  std::string mainShortcutName;
  std::string configProgram = "config.exe";
  std::string configShortcutName = "コンフィグ";
  std::string uninstallerSubfolder = "\\uninst";
  std::string uninstaller = "UnInst.exe";
  std::string uninstallShortcutName = "アンインストール";
  std::string webLinkAddress = WebLinkAddress;
  std::string webLinkShortcutName = "HP";
  std::string manualSubfolder = "\\manual";
  std::string manualFile = "マニュアル.htm";
  std::string manualShortcutName = "マニュアル";

  std::string maker;
  std::string menuFolderName;  // the application title
  std::string installFolder;
  int32_t desktopFlag = 0;
  std::string programsFolder;  // found by the start-menu step
  std::string desktopFolder;   // found by the desktop step
};

// 1, or 0 when ".\setup.dat" cannot be read.
int ReadInstallSettings();
// 1, or 0 when ".\setup_sc.dat" cannot be read (the set keeps its defaults).
int ReadShortcutSettings(ShortcutSet& set);

// The file whole as text; 0 when it cannot be opened or is empty.
int ReadWholeTextFile(const char* path, std::string& text);
// The comment removal and leading-blank trim that precede the fields.
std::string PrepareSettingText(std::string text);
// Cuts the next field from the front of text (the '@' and the blanks after it go too).
std::string CutSettingField(std::string& text);
// Cuts the next field and applies it: "NULL_DATA" empties, "NULL" keeps, anything else
// replaces.
void ReadSettingField(std::string& text, std::string& setting);
