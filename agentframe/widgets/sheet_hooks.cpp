/*
 * Supplies the default desktop hooks: Qt file dialogs filtered to XML files for load and save, and
 * a critical message box for errors.
 */
#include "agentframe/widgets/sheet_hooks.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

std::optional<std::filesystem::path> ChooseFileWithDialog(QWidget* parent, FileChoice choice) {
  const QString filter = QStringLiteral("*.xml");
  // The open dialog accepts only a file that exists.
  const QString chosen =
      choice == FileChoice::Load
          ? QFileDialog::getOpenFileName(parent, QStringLiteral("Load config file..."), {}, filter)
          : QFileDialog::getSaveFileName(parent, QStringLiteral("Save config file..."), {}, filter);
  // Both dialogs return an empty string when the user cancels.
  if (chosen.isEmpty()) return std::nullopt;
  // encodeName gives the file system's byte encoding of the name.
  return std::filesystem::path(QFile::encodeName(chosen).toStdString());
}

void ShowErrorBox(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox::critical(parent, caption, text);
}
