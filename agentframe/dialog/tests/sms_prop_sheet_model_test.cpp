// The sheet's page protocol: the root element found or created, opened pages filled and
// written, pages never opened left out, OK and Cancel, and the load and save buttons.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "agentframe/dialog/sms_prop_sheet_model.h"
#include "agentframe/dialog/tests/note_page.h"
#include "core/text_file.h"
#include "testsupport/temp_dir.h"

namespace {

// The sheet model has root "SMSAGENT" and two NotePages bound to attributes "a" and "b". The raw
// pointers let tests inspect the pages after the model takes ownership. The document is opened in
// the constructor, and no page has been shown yet.
struct Sheet {
  SMSPropSheetModel model{u"SMSAGENT", 103, nullptr};
  NotePage* first;
  NotePage* second;

  explicit Sheet(std::u16string_view config) {
    auto a = std::make_unique<NotePage>(u"a", u"a-initial");
    auto b = std::make_unique<NotePage>(u"b", u"b-initial");
    // The pointers must be taken before the moves, which empty the unique_ptrs. They stay valid
    // for as long as `model` owns the pages.
    first = a.get();
    second = b.get();
    model.AddPage(std::move(a));
    model.AddPage(std::move(b));
    model.Open(config);
  }

  // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
  // returns a value.
  std::u16string Accepted() {
    std::u16string config;
    EXPECT_EQ(model.Accept(&config), S_OK);
    return config;
  }
};

std::string FileText(const std::filesystem::path& path) {
  std::string bytes;
  EXPECT_EQ(ReadFileBytes(path, &bytes), S_OK);
  return bytes;
}

struct RootCase {
  const char* name;
  std::u16string_view config;
  std::u16string_view shown_value;  // what the first page shows once opened
  std::u16string_view accepted;     // the configuration OK yields
};

class SheetRoot : public testing::TestWithParam<RootCase> {};

// In "RootKeepsWhatNoPageKnows", b="2" survives OK because page 1 was never shown and so never
// writes "b". A root with another name, a root differing only in case, or text that does not parse
// is replaced by an empty SMSAGENT root. The shown page then keeps its initial value and writes
// it.
TEST_P(SheetRoot, OpenedPageFillsFromTheRootAndOkWritesIt) {
  Sheet sheet(GetParam().config);
  sheet.model.ShowPage(0);
  EXPECT_EQ(sheet.first->value.Text(), GetParam().shown_value);
  EXPECT_EQ(sheet.Accepted(), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SheetRoot,
    testing::Values(
        RootCase{"RootKeepsWhatNoPageKnows", u"<SMSAGENT x=\"1\" a=\"stored\" b=\"2\"><N/></SMSAGENT>",
                 u"stored", u"<SMSAGENT x=\"1\" a=\"stored\" b=\"2\"><N/></SMSAGENT>"},
        RootCase{"AbsentAttributeKeepsTheInitialValue", u"<SMSAGENT x=\"1\"/>", u"a-initial",
                 u"<SMSAGENT x=\"1\" a=\"a-initial\"/>"},
        RootCase{"OtherRootIsReplaced", u"<SMSACTION a=\"stored\"/>", u"a-initial",
                 u"<SMSAGENT a=\"a-initial\"/>"},
        RootCase{"RootNameIsCaseSensitive", u"<smsagent a=\"stored\"/>", u"a-initial",
                 u"<SMSAGENT a=\"a-initial\"/>"},
        RootCase{"TextThatDoesNotParse", u"<SMSAGENT a=\"stored\"", u"a-initial",
                 u"<SMSAGENT a=\"a-initial\"/>"}),
    [](const testing::TestParamInfo<RootCase>& param_info) { return param_info.param.name; });

// Showing a page again does not refill it from the document, so typing survives page switches.
// WasShown records every page that has been shown.
TEST(SheetProtocol, EditsSurviveSwitchingBackToAPage) {
  Sheet sheet(u"<SMSAGENT a=\"stored\"/>");
  sheet.model.ShowPage(0);
  sheet.first->value.SetText(u"edited");
  sheet.model.ShowPage(1);
  sheet.model.ShowPage(0);
  EXPECT_EQ(sheet.first->value.Text(), u"edited");
  EXPECT_TRUE(sheet.model.WasShown(0));
  EXPECT_TRUE(sheet.model.WasShown(1));
}

// The second page was edited without being shown, so Reload skips it; only shown pages are
// refilled from the document.
TEST(SheetProtocol, ReloadSetsOpenedPagesFromTheDocumentAgain) {
  Sheet sheet(u"<SMSAGENT a=\"stored\" b=\"kept\"/>");
  sheet.model.ShowPage(0);
  sheet.first->value.SetText(u"edited");
  sheet.second->value.SetText(u"edited too");
  EXPECT_EQ(sheet.model.Send(SheetRequest::Reload), S_OK);
  EXPECT_EQ(sheet.first->value.Text(), u"stored");
  EXPECT_EQ(sheet.second->value.Text(), u"edited too");  // never opened, never reloaded
}

// SaveFile writes only the opened page, so "b" keeps "kept" rather than "never written". After
// LoadFile, the never-opened page still holds its own text. Accept then takes "b" from the loaded
// document, because that page never writes.
TEST(SheetProtocol, PagesNeverOpenedTakePartInNeitherWriteNorReload) {
  TempDir dir;
  Sheet sheet(u"<SMSAGENT a=\"stored\" b=\"kept\"/>");
  sheet.model.ShowPage(0);
  sheet.first->value.SetText(u"edited");
  sheet.second->value.SetText(u"never written");
  ASSERT_EQ(sheet.model.SaveFile(dir / "saved.xml"), S_OK);
  EXPECT_EQ(FileText(dir / "saved.xml"), "<SMSAGENT a=\"edited\" b=\"kept\"/>");

  ASSERT_EQ(WriteFileBytes(dir / "other.xml", "<SMSAGENT a=\"loaded\" b=\"loaded\"/>"), S_OK);
  ASSERT_EQ(sheet.model.LoadFile(dir / "other.xml"), S_OK);
  EXPECT_EQ(sheet.first->value.Text(), u"loaded");
  EXPECT_EQ(sheet.second->value.Text(), u"never written");
  EXPECT_EQ(sheet.Accepted(), u"<SMSAGENT a=\"loaded\" b=\"loaded\"/>");
}

// Only the top-level element counts as the root: the nested SMSAGENT is ignored and the document
// becomes an empty SMSAGENT. The page keeps "edited" because the new root has no "a" attribute.
TEST(SheetProtocol, LoadWithoutRootCreatesAnEmptyOneAndKeepsTheValues) {
  TempDir dir;
  Sheet sheet(u"<SMSAGENT a=\"stored\" b=\"kept\"/>");
  sheet.model.ShowPage(0);
  sheet.first->value.SetText(u"edited");
  ASSERT_EQ(WriteFileBytes(dir / "foreign.xml", "<CONFIG a=\"foreign\"><SMSAGENT a=\"deep\"/></CONFIG>"), S_OK);
  ASSERT_EQ(sheet.model.LoadFile(dir / "foreign.xml"), S_OK);
  EXPECT_EQ(sheet.model.Document().Save(), u"<SMSAGENT/>");
  EXPECT_EQ(sheet.first->value.Text(), u"edited");
  EXPECT_EQ(sheet.Accepted(), u"<SMSAGENT a=\"edited\"/>");
}

// A fresh sheet for each file keeps one failure from affecting the next case, and SCOPED_TRACE
// names the file in any failure message.
TEST(SheetProtocol, FailedLoadLeavesDocumentAndPagesAsTheyWere) {
  TempDir dir;
  ASSERT_EQ(WriteFileBytes(dir / "broken.xml", "<SMSAGENT a=\"x\""), S_OK);
  ASSERT_EQ(WriteFileBytes(dir / "empty.xml", ""), S_OK);
  for (const char* name : {"missing.xml", "broken.xml", "empty.xml"}) {
    SCOPED_TRACE(name);
    Sheet sheet(u"<SMSAGENT a=\"stored\"/>");
    sheet.model.ShowPage(0);
    sheet.first->value.SetText(u"edited");
    EXPECT_TRUE(FAILED(sheet.model.LoadFile(dir / name)));
    EXPECT_EQ(sheet.model.Document().Save(), u"<SMSAGENT a=\"stored\"/>");
    EXPECT_EQ(sheet.first->value.Text(), u"edited");
  }
}

// A save into a folder that does not exist returns the specific wrapped system code, not a generic
// failure.
TEST(SheetProtocol, FailedSaveReportsTheSystemError) {
  TempDir dir;
  Sheet sheet(u"<SMSAGENT/>");
  sheet.model.ShowPage(0);
  EXPECT_EQ(sheet.model.SaveFile(dir / "no-such-folder" / "saved.xml"), MakeHResult(0x80070002));
}

// Both pages are shown, so both are written. A newline, markup characters, quotes and Cyrillic
// must come back unchanged after escaping. The text is well under the page's 128-character limit,
// so SetText does not cut it.
TEST(SheetProtocol, SavedFileLoadsBackIntoAnotherSheet) {
  TempDir dir;
  Sheet saving(u"<SMSAGENT/>");
  saving.model.ShowPage(0);
  saving.model.ShowPage(1);
  saving.first->value.SetText(u"line\nbreak & <markup> \"Текст\"");
  ASSERT_EQ(saving.model.SaveFile(dir / "round.xml"), S_OK);

  Sheet loading(u"<SMSAGENT/>");
  loading.model.ShowPage(0);
  ASSERT_EQ(loading.model.LoadFile(dir / "round.xml"), S_OK);
  EXPECT_EQ(loading.first->value.Text(), u"line\nbreak & <markup> \"Текст\"");
}

struct RunCase {
  const char* name;
  bool confirmed;
  HRESULT result;
  std::u16string_view config_after;
};

class SheetRun : public testing::TestWithParam<RunCase> {};

// RunConfigSheet reopens the model on `config`; this is why page 0 shows "stored" although the
// sheet was built from "". Page 0 is shown before the callback, which stands in for the user.
// Returning true means OK: the result is S_OK and `config` is rewritten. Returning false means
// Cancel: the result is S_FALSE and `config` is left alone. "b" stays "kept" either way, because
// page 1 is never shown.
TEST_P(SheetRun, OkYieldsTheEditedTextAndCancelLeavesItAlone) {
  Sheet sheet(u"");
  std::u16string config = u"<SMSAGENT a=\"stored\" b=\"kept\"/>";
  const HRESULT result = RunConfigSheet(sheet.model, config, [&](SMSPropSheetModel& shown) {
    EXPECT_TRUE(shown.WasShown(0));
    EXPECT_FALSE(shown.WasShown(1));
    EXPECT_EQ(sheet.first->value.Text(), u"stored");
    sheet.first->value.SetText(u"edited");
    return GetParam().confirmed;
  });
  EXPECT_EQ(result, GetParam().result);
  EXPECT_EQ(config, GetParam().config_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SheetRun,
    testing::Values(RunCase{"Ok", true, S_OK, u"<SMSAGENT a=\"edited\" b=\"kept\"/>"},
                    RunCase{"Cancel", false, S_FALSE, u"<SMSAGENT a=\"stored\" b=\"kept\"/>"}),
    [](const testing::TestParamInfo<RunCase>& param_info) { return param_info.param.name; });

}  // namespace
