// What the sheet asks of the desktop: a file to load or save, and an error shown to the user.
// Both are replaceable so that the sheet can run where no one answers a native dialog.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include <QString>

class QWidget;

enum class FileChoice { Load, Save };

/// The file the user picked, or nothing when the choice was cancelled.
using ChooseFile = std::function<std::optional<std::filesystem::path>(QWidget* parent, FileChoice choice)>;
using ShowError = std::function<void(QWidget* parent, const QString& caption, const QString& text)>;

/// The desktop's file dialogs: an existing "*.xml" file to load, any "*.xml" name to save.
std::optional<std::filesystem::path> ChooseFileWithDialog(QWidget* parent, FileChoice choice);

/// A modal message box with the error icon.
void ShowErrorBox(QWidget* parent, const QString& caption, const QString& text);

struct SheetHooks {
  ChooseFile choose_file = ChooseFileWithDialog;
  ShowError show_error = ShowErrorBox;
};
