// The configuration sheet's window: a modal dialog with one tab per page of the sheet model,
// load and save at the bottom left, OK and Cancel at the bottom right and no Apply. The page
// protocol stays in the model; this class only maps the user's actions onto it. OK only ends
// the dialog: whoever runs it takes the accepted text from the model (RunConfigSheet does).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QDialog>
#include <QString>

#include "agentframe/dialog/sms_prop_sheet_model.h"
#include "agentframe/widgets/page_widget.h"
#include "agentframe/widgets/sheet_hooks.h"

class QPushButton;
class QTabWidget;

/// The widgets for the model's page at `index`; the caller knows which page type sits there.
using PageWidgetFactory = std::function<std::unique_ptr<PageWidget>(SMSPropSheetModel& sheet, std::size_t index)>;

/// The component's texts the sheet shows: its title and the captions of load and save.
struct SheetTexts {
  QString title;
  QString load;
  QString save;
};

class CSMSPropSheetImpl : public QDialog {
 public:
  /// A sheet on `sheet` (not owned; it outlives the window), owned by the window `parent`
  /// carries (a QWidget* or 0).
  CSMSPropSheetImpl(SMSPropSheetModel& sheet, const PageWidgetFactory& make_page,
                    const SheetTexts& texts, SheetHooks hooks, std::intptr_t parent);

  QTabWidget* Tabs() const { return tabs_; }
  QPushButton* LoadButton() const { return load_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

  /// The load button: the chosen file replaces the document and the opened pages show it.
  void LoadConfig();
  /// The save button: the opened pages write, then the document goes to the chosen file.
  void SaveConfig();

 private:
  void ShowTab(int index);
  void ReportFailure(HRESULT code);

  SMSPropSheetModel& sheet_;
  SheetHooks hooks_;
  std::vector<std::unique_ptr<PageWidget>> pages_;
  QTabWidget* tabs_ = nullptr;
  QPushButton* load_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};
