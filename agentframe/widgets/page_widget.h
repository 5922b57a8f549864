// The widgets of one sheet page. The page's values live in its SMSPropPage; the widget keeps
// them current as the user edits, so the sheet can write the values without asking it.
#pragma once

class QWidget;

class PageWidget {
 public:
  PageWidget() = default;
  PageWidget(const PageWidget&) = delete;
  PageWidget& operator=(const PageWidget&) = delete;
  virtual ~PageWidget() = default;

  /// The tab's content; the sheet takes it into its tab widget and so owns it.
  virtual QWidget* Widget() = 0;

  /// Sets the controls from the page's values, after the page filled from the document.
  virtual void Refresh() = 0;
};
