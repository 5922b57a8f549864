/*
 * Builds the configuration sheet's dialog and routes the user's actions to the sheet model. The
 * constructor makes one page widget and one tab per model page, in index order, so tab i and
 * pages_[i] both belong to model page i. Switching tabs opens the page in the model and refreshes
 * its controls. Load and save ask the hooks for a path and hand it to the model; on failure they
 * show the component's text for the code.
 */
#include "agentframe/widgets/sms_prop_sheet_impl.h"

#include <utility>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/bstr.h"

namespace {

/// The component's text for `code`; its number when the component has none.
QString ResultText(ISMSComponent* component, HRESULT code) {
  BStr text;
  if (component && SUCCEEDED(component->GetResultInfo(code, text.Put())) && !text.View().empty()) {
    return QString::fromStdU16String(std::u16string(text.View()));
  }
  // The fallback is the code in eight hex digits; toUpper also changes the prefix, so E_FAIL shows
  // as 0X80004005.
  return QStringLiteral("0x%1").arg(static_cast<std::uint32_t>(code), 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

CSMSPropSheetImpl::CSMSPropSheetImpl(SMSPropSheetModel& sheet, const PageWidgetFactory& make_page,
                                     const SheetTexts& texts, SheetHooks hooks, std::intptr_t parent)
    : QDialog(reinterpret_cast<QWidget*>(parent)), sheet_(sheet), hooks_(std::move(hooks)) {
  setModal(true);
  setWindowTitle(texts.title);

  tabs_ = new QTabWidget(this);
  for (std::size_t index = 0; index < sheet_.PageCount(); ++index) {
    pages_.push_back(make_page(sheet_, index));
    tabs_->addTab(pages_.back()->Widget(), QString::fromStdU16String(std::u16string(sheet_.Page(index).Caption())));
  }

  load_ = new QPushButton(texts.load, this);
  save_ = new QPushButton(texts.save, this);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = box->button(QDialogButtonBox::Ok);
  cancel_ = box->button(QDialogButtonBox::Cancel);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(load_);
  buttons->addWidget(save_);
  buttons->addStretch();
  buttons->addWidget(box);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addLayout(buttons);

  connect(load_, &QPushButton::clicked, this, &CSMSPropSheetImpl::LoadConfig);
  connect(save_, &QPushButton::clicked, this, &CSMSPropSheetImpl::SaveConfig);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(tabs_, &QTabWidget::currentChanged, this, &CSMSPropSheetImpl::ShowTab);
  // addTab made the first tab current before this connection existed, so the first page is shown
  // by hand.
  if (tabs_->count() > 0) ShowTab(tabs_->currentIndex());
}

void CSMSPropSheetImpl::ShowTab(int index) {
  // The tab widget reports -1 when it has no current tab.
  if (index < 0) return;
  const auto page = static_cast<std::size_t>(index);
  // The model opens a page only once (the first may be open before the window exists); the
  // controls show the values on every visit, which the page widgets keep current anyway.
  sheet_.ShowPage(page);
  pages_.at(page)->Refresh();
}

void CSMSPropSheetImpl::LoadConfig() {
  const auto path = hooks_.choose_file(this, FileChoice::Load);
  if (!path) return;
  // A failed load returns before any refresh, so the controls keep what the user typed.
  if (const HRESULT hr = sheet_.LoadFile(*path); FAILED(hr)) return ReportFailure(hr);
  for (std::size_t index = 0; index < pages_.size(); ++index) {
    // Pages never shown are skipped; ShowTab refreshes them on their first visit.
    if (sheet_.WasShown(index)) pages_[index]->Refresh();
  }
}

void CSMSPropSheetImpl::SaveConfig() {
  const auto path = hooks_.choose_file(this, FileChoice::Save);
  if (!path) return;
  if (const HRESULT hr = sheet_.SaveFile(*path); FAILED(hr)) ReportFailure(hr);
}

void CSMSPropSheetImpl::ReportFailure(HRESULT code) {
  hooks_.show_error(this, QStringLiteral("ERROR"), ResultText(sheet_.Component(), code));
}
