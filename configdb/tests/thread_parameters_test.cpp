// Thread parameters: defaults of the thread's type until the first save, the row that save
// creates, and both kinds of value stored the way the gateway service reads them.
#include <gtest/gtest.h>

#include "configdb/tests/bad_input_texts.h"
#include "testsupport/config_test_database.h"
#include "configdb/thread_parameters.h"

namespace {

// rows counts the matching rows; the other fields hold the last row read.
struct StoredParameter {
  int rows = 0;
  int type_id = 0;
  int value_int = 0;
  std::string value_char;
};

class ThreadParametersTest : public SetupDatabaseTest {
 protected:
  // The TH_PARAMETERS rows of `thread_id` and attribute `name`, as stored.
  StoredParameter Stored(int thread_id, const std::string& name) {
    SqlQuery query(Db(),
                   "SELECT P.TYPE_ID, P.VALUE_INT, P.VALUE_CHAR FROM TH_PARAMETERS P,"
                   " TH_ATTRIBUTES A WHERE P.ATTR_ID=A.ID AND P.THREAD_ID=:pThreadID"
                   " AND RTRIM(A.NAME)=:pName");
    query.BindInt(":pThreadID", thread_id).BindText(":pName", name);
    DbError error;
    StoredParameter stored;
    EXPECT_TRUE(query.Exec(&error)) << DatabaseErrorText(error);
    while (query.Next()) {
      // The count goes up first, so the aggregate below keeps it while overwriting the values;
      // with two rows a test sees rows 2 and the second row's values.
      ++stored.rows;
      stored = {stored.rows, query.Int("TYPE_ID"), query.Int("VALUE_INT"),
                query.Text("VALUE_CHAR")};
    }
    return stored;
  }

  ThreadParameter Get(int thread_id, std::string_view name) {
    ThreadParameter value;
    DbError error;
    EXPECT_TRUE(GetThreadParameter(Db(), thread_id, name, &value, &error))
        << DatabaseErrorText(error);
    return value;
  }

  bool Set(int thread_id, std::string_view name, const std::variant<int32_t, std::string>& value,
           DbError* error) {
    // Wraps the write in a transaction and returns InTransaction's result, which the tests treat
    // as the write's success.
    return Db().InTransaction(
        [&](DbError* failure) { return SetThreadParameter(Db(), thread_id, name, value, failure); },
        error);
  }
};

TEST_P(ThreadParametersTest, DefaultUntilTheFirstSaveCreatesTheRowWithTheThreadsType) {
  struct Case {
    int thread_id;
    const char* name;
    int default_value;
    int thread_type;
  };
  // Thread 5 has type 6: the row must take the thread's type, not its ID.
  for (const Case& test : {Case{1, "LogLevel", 254, 1}, Case{4, "TCPIPPort", 20002, 4},
                           Case{7, "SMSSendFromDBTime", 10, 7},
                           Case{5, "SendMsgMaxTime", 1440, 6}}) {
    SCOPED_TRACE(test.name);
    // No row yet, so the read gives the type's default.
    EXPECT_EQ(Stored(test.thread_id, test.name).rows, 0);
    EXPECT_EQ(Get(test.thread_id, test.name), ThreadParameter(test.default_value));

    DbError error;
    ASSERT_TRUE(Set(test.thread_id, test.name, 77, &error)) << DatabaseErrorText(error);
    StoredParameter stored = Stored(test.thread_id, test.name);
    EXPECT_EQ(stored.rows, 1);
    EXPECT_EQ(stored.type_id, test.thread_type);
    EXPECT_EQ(stored.value_int, 77);
    // An integer save puts a single blank in VALUE_CHAR.
    EXPECT_EQ(stored.value_char, " ");
    EXPECT_EQ(Get(test.thread_id, test.name), ThreadParameter(77));

    // A text with blanks round a number updates the same row and reads back as the integer 78.
    ASSERT_TRUE(Set(test.thread_id, test.name, std::string(" 78 "), &error));
    EXPECT_EQ(Stored(test.thread_id, test.name).rows, 1);
    EXPECT_EQ(Get(test.thread_id, test.name), ThreadParameter(78));
  }
}

TEST_P(ThreadParametersTest, TextParameterKeepsZeroInTheIntegerColumnAndReadsTrimmed) {
  DbError error;
  ASSERT_TRUE(Set(3, "DeviceParameters", std::string("  COM3;9600  "), &error))
      << DatabaseErrorText(error);
  StoredParameter stored = Stored(3, "DeviceParameters");
  // A text save leaves 0 in VALUE_INT and the text untrimmed in VALUE_CHAR; only the read trims.
  EXPECT_EQ(stored.value_int, 0);
  EXPECT_EQ(stored.value_char, "  COM3;9600  ");
  EXPECT_EQ(Get(3, "DeviceParameters"), ThreadParameter(std::string("COM3;9600")));

  ASSERT_TRUE(Set(3, "DeviceParameters", 42, &error));
  // An integer written to a text parameter reads back as its digits, "42".
  EXPECT_EQ(Get(3, "DeviceParameters"), ThreadParameter(std::string("42")));
}

TEST_P(ThreadParametersTest, AwkwardTextsAreStoredAndReadBackExactly) {
  for (const std::string& text : BadInputTexts()) {
    // The trace holds at most the first 40 characters of each text.
    SCOPED_TRACE(text.substr(0, 40));
    DbError error;
    ASSERT_TRUE(Set(3, "DeviceParameters", text, &error)) << DatabaseErrorText(error);
    EXPECT_TRUE(Stored(3, "DeviceParameters").value_char == text);
    std::string read;
    // GetThreadParameterText must return every byte as stored.
    ASSERT_TRUE(GetThreadParameterText(Db(), 3, "DeviceParameters", &read, &error));
    EXPECT_TRUE(read == text);
  }
}

TEST_P(ThreadParametersTest, NothingKnownReadsAsNothingAndFailsAsANumber) {
  // Thread 3's type has no default for DeviceCLSID, so the read gives an empty ThreadParameter, as
  // for an unknown name and an unknown thread.
  EXPECT_EQ(Get(3, "DeviceCLSID"), ThreadParameter());   // no default for the type
  EXPECT_EQ(Get(3, "NoSuchParameter"), ThreadParameter());
  EXPECT_EQ(Get(999, "LogLevel"), ThreadParameter());
  int32_t number = 0;
  DbError error;
  // Reading as a number fails when there is nothing, and the error must carry text.
  EXPECT_FALSE(GetThreadParameterInt(Db(), 3, "DeviceCLSID", &number, &error));
  EXPECT_FALSE(error.text.empty());
}

TEST_P(ThreadParametersTest, RefusedWritesLeaveNothingBehind) {
  struct Case {
    int thread_id;
    const char* name;
    std::variant<int32_t, std::string> value;
  };
  // Refused: an unknown name, an unknown thread, and a non-numeric text for an integer parameter.
  for (const Case& test : {Case{1, "NoSuchParameter", 1}, Case{999, "LogLevel", 1},
                           Case{1, "LogLevel", std::string("five")}}) {
    DbError error;
    EXPECT_FALSE(Set(test.thread_id, test.name, test.value, &error)) << test.name;
    // front() assumes every refusal reports at least one message.
    EXPECT_FALSE(DatabaseErrorReport(error).front().empty());
  }
  // No refused write left a row behind.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM TH_PARAMETERS"), 0);
}

// Each test runs once per engine.
INSTANTIATE_TEST_SUITE_P(Engines, ThreadParametersTest, kBothEngines, EngineName());

}  // namespace
