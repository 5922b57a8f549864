// The sheet's window on the offscreen platform: its tabs and buttons, OK and Cancel through
// RunConfigSheet, and the load and save buttons with the file choice and the error box
// replaced by the test.
#include "agentframe/widgets/sms_prop_sheet_impl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "agentframe/dialog/tests/note_page.h"
#include "agentframe/widgets/run_modal.h"
#include "core/sms_component.h"
#include "core/text_file.h"
#include "testsupport/temp_dir.h"

namespace {

// The application lives for the test run and ends before the program's statics do: a widget
// application torn down among them crashes on its way out.
class WidgetApplication : public testing::Environment {
 public:
  void SetUp() override {
    // The platform is chosen when the application starts; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they are members that live as long as it
    // does.
    application_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  // 24 characters and the closing NUL.
  char name_[25] = "sms_prop_sheet_impl_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
};

// Registered during static initialization; Google Test owns and deletes the environment.
[[maybe_unused]] testing::Environment* const kApplication =
    testing::AddGlobalTestEnvironment(new WidgetApplication);

// IDs 101 and 102 are the probe's class name and description.
const StringTable kStrings{{101, u"Probe"}, {102, u"A component for the sheet's tests"}};

// The component that opened the sheet; its result texts name the code, so a test sees which
// code the sheet looked up.
class CProbe final : public ISMSComponentImpl<ISMSComponent> {
 public:
  CProbe()
      : ISMSComponentImpl({.class_name_id = 101, .description_id = 102, .builtin = &kStrings,
                           .config_root = u"SMSAGENT", .module_file = {}}) {}

  // The code in lower-case hex without padding: E_FAIL gives u"failure 80004005".
  static std::u16string TextFor(HRESULT code) {
    return u"failure " + QString::number(static_cast<std::uint32_t>(code), 16).toStdU16String();
  }

  // Always succeeds with a text, so the sheet's hex fallback never shows in these tests.
  HRESULT GetResultInfo(HRESULT code, BSTR* text) override {
    *text = BstrFromView(TextFor(code));
    return S_OK;
  }

 protected:
  void* InterfaceFor(REFIID riid) override {
    // Answers only IUnknown and ISMSComponent; any other interface gets null.
    return riid == IUnknown::iid || riid == ISMSComponent::iid ? static_cast<ISMSComponent*>(this)
                                                              : nullptr;
  }
};

// The page's value in a line edit that hands every edit on to the value.
class NoteWidget : public PageWidget {
 public:
  // The edit has no parent here; the sheet's tab widget takes it. textEdited fires for typing
  // only, not for setText, so Refresh never writes back into the page.
  explicit NoteWidget(NotePage& page) : page_(page), edit_(new QLineEdit) {
    QObject::connect(edit_, &QLineEdit::textEdited,
                     [this](const QString& text) { page_.value.SetText(text.toStdU16String()); });
  }
  QWidget* Widget() override { return edit_; }
  void Refresh() override { edit_->setText(QString::fromStdU16String(page_.value.Text())); }

  QLineEdit* Edit() const { return edit_; }

 private:
  NotePage& page_;
  QLineEdit* edit_;
};

void TypeInto(QLineEdit* edit, const QString& text) {
  // Selecting first makes the typed text replace the value, and keyClicks produces textEdited as a
  // user would.
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

struct ShownError {
  QString caption;
  QString text;
};

class SheetWindow : public testing::Test {
 protected:
  // Two pages, a and b, with their initial values; first_ and second_ keep raw pointers before
  // ownership moves into the model.
  SheetWindow() {
    auto a = std::make_unique<NotePage>(u"a", u"a-initial");
    auto b = std::make_unique<NotePage>(u"b", u"b-initial");
    first_ = a.get();
    second_ = b.get();
    model_.AddPage(std::move(a));
    model_.AddPage(std::move(b));
  }

  PageWidgetFactory Factory() {
    // widgets_ collects each widget as the sheet builds it, so widgets_[i] is the widget of tab i.
    return [this](SMSPropSheetModel& sheet, std::size_t index) {
      auto widget = std::make_unique<NoteWidget>(static_cast<NotePage&>(sheet.Page(index)));
      widgets_.push_back(widget.get());
      return widget;
    };
  }

  SheetHooks Hooks() {
    return {.choose_file =
                [this](QWidget*, FileChoice choice) {
                  choices_.push_back(choice);
                  return chosen_;
                },
            .show_error =
                [this](QWidget*, const QString& caption, const QString& text) {
                  errors_.push_back({caption, text});
                }};
  }

  const SheetTexts texts_{u"Settings"_qs, u"Load"_qs, u"Save"_qs};

  // A window on the model opened with `config`, its first page shown as RunConfigSheet does.
  std::unique_ptr<CSMSPropSheetImpl> Open(std::u16string_view config) {
    model_.Open(config);
    model_.ShowPage(0);
    auto window = std::make_unique<CSMSPropSheetImpl>(model_, Factory(), texts_, Hooks(), 0);
    window->show();
    return window;
  }

  std::u16string Accepted() {
    std::u16string config;
    EXPECT_EQ(model_.Accept(&config), S_OK);
    return config;
  }

  // Declared before model_, which is constructed with its pointer.
  ComPtr<CProbe> probe_ = [] {
    auto* probe = new CProbe;
    probe->AddRef();
    return ComPtr<CProbe>::Attach(probe);
  }();
  SMSPropSheetModel model_{u"SMSAGENT", 103, probe_.Get()};
  NotePage* first_;
  NotePage* second_;
  std::vector<NoteWidget*> widgets_;
  std::optional<std::filesystem::path> chosen_;
  std::vector<FileChoice> choices_;
  std::vector<ShownError> errors_;
  TempDir dir_;
};

TEST_F(SheetWindow, TabsFollowThePagesAndOnlyLoadSaveOkAndCancelAreButtons) {
  // Declared before the window so it is destroyed after it; the child window leaves its parent
  // first instead of being deleted twice.
  QWidget owner;
  model_.Open(u"<SMSAGENT a=\"stored\"/>");
  CSMSPropSheetImpl window(model_, Factory(), texts_, Hooks(), reinterpret_cast<std::intptr_t>(&owner));

  EXPECT_EQ(window.parentWidget(), &owner);
  EXPECT_TRUE(window.isModal());
  EXPECT_EQ(window.windowTitle(), u"Settings"_qs);
  ASSERT_EQ(window.Tabs()->count(), 2);
  EXPECT_EQ(window.Tabs()->tabText(0), u"a"_qs);
  EXPECT_EQ(window.Tabs()->tabText(1), u"b"_qs);
  EXPECT_EQ(window.LoadButton()->text(), u"Load"_qs);
  EXPECT_EQ(window.SaveButton()->text(), u"Save"_qs);
  // Load, Save, OK and Cancel.
  EXPECT_EQ(window.findChildren<QPushButton*>().size(), 4);  // no Apply

  // Opening shows the first page from the document; the second waits for its tab.
  EXPECT_TRUE(model_.WasShown(0));
  EXPECT_EQ(widgets_[0]->Edit()->text(), u"stored"_qs);
  EXPECT_FALSE(model_.WasShown(1));
  // Changing tabs emits currentChanged, so ShowTab opens page b; the document has no b, so its
  // initial value shows.
  window.Tabs()->setCurrentIndex(1);
  EXPECT_TRUE(model_.WasShown(1));
  EXPECT_EQ(widgets_[1]->Edit()->text(), u"b-initial"_qs);
}

struct EndCase {
  const char* name;
  std::function<void(CSMSPropSheetImpl&)> end;
  HRESULT result;
  std::u16string_view config;
};
// Names each case in the test output instead of printing its bytes.
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class SheetEnd : public SheetWindow, public testing::WithParamInterface<EndCase> {};

TEST_P(SheetEnd, OkKeepsTheEditsAndEverythingElseLeavesTheConfigurationAlone) {
  std::u16string config = u"<SMSAGENT a=\"stored\" b=\"kept\"/>";
  // RunConfigSheet blocks in the dialog's event loop, so the edit and the ending run from a
  // zero-time timer once that loop is going; the window is found through the first page's widget.
  QTimer::singleShot(0, [this] {
    auto* window = dynamic_cast<CSMSPropSheetImpl*>(widgets_.at(0)->Widget()->window());
    ASSERT_NE(window, nullptr);
    TypeInto(widgets_[0]->Edit(), u"edited"_qs);
    GetParam().end(*window);
  });
  // Only OK returns S_OK and writes a="edited" into config; Cancel and Escape return S_FALSE and
  // leave config as it was.
  EXPECT_EQ(RunConfigSheet(model_, config, RunModal(Factory(), texts_, Hooks(), 0)), GetParam().result);
  EXPECT_EQ(config, GetParam().config);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SheetEnd,
    testing::Values(
        EndCase{"Ok", [](CSMSPropSheetImpl& w) { QTest::mouseClick(w.OkButton(), Qt::LeftButton); }, S_OK,
                u"<SMSAGENT a=\"edited\" b=\"kept\"/>"},
        EndCase{"Cancel", [](CSMSPropSheetImpl& w) { QTest::mouseClick(w.CancelButton(), Qt::LeftButton); },
                S_FALSE, u"<SMSAGENT a=\"stored\" b=\"kept\"/>"},
        EndCase{"Escape", [](CSMSPropSheetImpl& w) { QTest::keyClick(&w, Qt::Key_Escape); }, S_FALSE,
                u"<SMSAGENT a=\"stored\" b=\"kept\"/>"}),
    [](const testing::TestParamInfo<EndCase>& param_info) { return param_info.param.name; });

TEST_F(SheetWindow, SaveWritesTheOpenedPagesOnly) {
  auto window = Open(u"<SMSAGENT a=\"stored\" b=\"kept\"/>");
  TypeInto(widgets_[0]->Edit(), u"edited"_qs);
  // Changed behind the sheet on a page never shown; saving must not write it.
  second_->value.SetText(u"never shown");
  chosen_ = dir_ / "saved.xml";

  QTest::mouseClick(window->SaveButton(), Qt::LeftButton);

  EXPECT_EQ(choices_, std::vector<FileChoice>{FileChoice::Save});
  EXPECT_TRUE(errors_.empty());
  std::string saved;
  ASSERT_EQ(ReadFileBytes(dir_ / "saved.xml", &saved), S_OK);
  EXPECT_EQ(saved, "<SMSAGENT a=\"edited\" b=\"kept\"/>");
  EXPECT_EQ(first_->writes, 1);
  // Only the shown first page wrote; the second left b="kept" in the file.
  EXPECT_EQ(second_->writes, 0);
}

TEST_F(SheetWindow, LoadShowsTheFileOnTheOpenedPages) {
  auto window = Open(u"<SMSAGENT a=\"stored\" b=\"kept\"/>");
  second_->value.SetText(u"never shown");
  ASSERT_EQ(WriteFileBytes(dir_ / "other.xml", "<SMSAGENT a=\"loaded\" b=\"loaded\"/>"), S_OK);
  chosen_ = dir_ / "other.xml";

  QTest::mouseClick(window->LoadButton(), Qt::LeftButton);

  EXPECT_EQ(choices_, std::vector<FileChoice>{FileChoice::Load});
  EXPECT_TRUE(errors_.empty());
  // Page a was shown and is refreshed from the file; page b was never shown, so its value is
  // untouched.
  EXPECT_EQ(widgets_[0]->Edit()->text(), u"loaded"_qs);
  EXPECT_EQ(second_->value.Text(), u"never shown");
}

TEST_F(SheetWindow, LoadOfAFileWithoutTheRootKeepsTheValuesUnderANewRoot) {
  auto window = Open(u"<SMSAGENT a=\"stored\" x=\"1\"/>");
  TypeInto(widgets_[0]->Edit(), u"edited"_qs);
  ASSERT_EQ(WriteFileBytes(dir_ / "action.xml", "<SMSACTION a=\"other\"/>"), S_OK);
  chosen_ = dir_ / "action.xml";

  QTest::mouseClick(window->LoadButton(), Qt::LeftButton);

  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(widgets_[0]->Edit()->text(), u"edited"_qs);
  // The loaded document keeps the root name but none of the old attributes, so x is gone, and page
  // a writes its edited value into it.
  EXPECT_EQ(Accepted(), u"<SMSAGENT a=\"edited\"/>");
}

TEST_F(SheetWindow, CancelledFileChoiceDoesNothing) {
  auto window = Open(u"<SMSAGENT a=\"stored\"/>");
  // chosen_ is empty, so both clicks get a cancelled choice.
  QTest::mouseClick(window->LoadButton(), Qt::LeftButton);
  QTest::mouseClick(window->SaveButton(), Qt::LeftButton);
  EXPECT_EQ(choices_, (std::vector<FileChoice>{FileChoice::Load, FileChoice::Save}));
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(first_->writes, 0);
  EXPECT_EQ(Accepted(), u"<SMSAGENT a=\"stored\"/>");
}

struct FailureCase {
  const char* name;
  const char* file;           // the chosen file, inside the test's folder
  const char* content;        // written there first unless null
  bool load;                  // the load button, else save
  HRESULT code;               // the failure the error box tells
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class SheetFileFailure : public SheetWindow, public testing::WithParamInterface<FailureCase> {};

TEST_P(SheetFileFailure, ShowsTheComponentsTextAndKeepsTheValues) {
  const FailureCase& c = GetParam();
  auto window = Open(u"<SMSAGENT a=\"stored\"/>");
  TypeInto(widgets_[0]->Edit(), u"edited"_qs);
  chosen_ = dir_ / c.file;
  if (c.content) {
    ASSERT_EQ(WriteFileBytes(*chosen_, c.content), S_OK);
  }
  std::u16string config_before;
  // The configuration before the click, compared with the one after it.
  ASSERT_EQ(model_.Accept(&config_before), S_OK);

  QTest::mouseClick(c.load ? window->LoadButton() : window->SaveButton(), Qt::LeftButton);

  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].caption, u"ERROR"_qs);
  EXPECT_EQ(errors_[0].text, QString::fromStdU16String(CProbe::TextFor(c.code)));
  // A failure keeps the window open and the typed value in place.
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(widgets_[0]->Edit()->text(), u"edited"_qs);
  EXPECT_EQ(Accepted(), config_before);
}

// The code that a read of a missing file returns, which the error box's text is compared against.
HRESULT ReadFailure(const std::filesystem::path& path) {
  std::string ignored;
  return ReadFileBytes(path, &ignored);
}

HRESULT ParseFailure(std::string_view text) {
  CXMLHelper xml;
  return xml.LoadUtf8(text);
}

// Values are built when the suite is registered at program start, so these expected codes come
// from calling the same file and parse functions on the same kind of input.
INSTANTIATE_TEST_SUITE_P(
    Cases, SheetFileFailure,
    testing::Values(
        FailureCase{"LoadOfTextThatDoesNotParse", "broken.xml", "<SMSAGENT a=\"x\"", true,
                    ParseFailure("<SMSAGENT a=\"x\"")},
        FailureCase{"LoadOfAMissingFile", "missing.xml", nullptr, true,
                    ReadFailure("/nonexistent-telvane-dir/missing.xml")},
        FailureCase{"SaveIntoAMissingFolder", "no-such-folder/saved.xml", nullptr, false,
                    WriteFileBytes("/nonexistent-telvane-dir/saved.xml", "x")}),
    [](const testing::TestParamInfo<FailureCase>& param_info) { return param_info.param.name; });

}  // namespace
