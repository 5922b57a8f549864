/*
 * Tests the in-process component loader against the counter plug-in. It covers creating a class
 * from its InprocServer32 registry entry, getting a class factory, mapping a ProgID to a class,
 * the failure codes, and unloading libraries that have gone idle. Each test gets its own temporary
 * hives, with the plug-in registered in them. Every test begins and ends by freeing idle libraries
 * with no delay. The plug-in's ObjectsCreated count belongs to one loaded copy of the library, so
 * a count of 1 after earlier creations shows that the library was loaded again.
 */
#include "platform/com_create.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/tests/plugin/counter.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

// Served by no library. Tests register it against libraries that fail in different ways, or give
// it a class key with no server subkey.
constexpr CLSID kUnservedClass = MakeGuid("{4A8B187F-2D27-42FE-81DB-34E31E410AC5}");
// Never written to the hives, so looking it up finds no class key at all.
constexpr CLSID kUnregisteredClass = MakeGuid("{4CA3D09C-184A-450E-BDC3-4B3523C50A95}");
// Neither counter nor factory accepts this identifier in QueryInterface.
constexpr IID kUnknownInterface = MakeGuid("{00000000-1111-2222-3333-444444444444}");

class ComCreateTest : public ::testing::Test {
 protected:
  // Members are built before the constructor body runs, so hives_ already exists when the plug-in
  // is registered.
  ComCreateTest() { Register(CLSID_TestCounter, TELVANE_TEST_COUNTER_PLUGIN); }
  // Each test starts and ends with the plug-in unloaded, so counts start from zero.
  // Nothing runs between the tests, so the libraries may go at once.
  void SetUp() override { CoFreeUnusedLibrariesEx(0); }
  void TearDown() override { CoFreeUnusedLibrariesEx(0); }

  static void Register(const CLSID& clsid, std::string_view library) {
    // Writes the library path as the default value of the class's InprocServer32 key. A failed
    // ASSERT here returns only from Register, and the calling test goes on.
    ASSERT_EQ(registry::SetString(Hive::ClassesRoot, "CLSID\\" + FormatGuid(clsid) + "\\InprocServer32", "", library),
              ERROR_SUCCESS);
  }

  // A failed creation is recorded by EXPECT_EQ, but the empty pointer is still returned to the
  // caller.
  static ComPtr<ICounter> NewCounter() {
    ComPtr<ICounter> counter;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, ICounter::iid, counter.PutVoid()), S_OK);
    return counter;
  }

  static LONG ObjectsCreated(const ComPtr<ICounter>& counter) {
    // Starts at -1, so a failed call can never match an expected count.
    LONG count = -1;
    EXPECT_EQ(counter->ObjectsCreated(&count), S_OK);
    return count;
  }

  // Declared before hives_, so it is built first, and hives_ can take its path.
  TempDir dir_;
  ScopedTestRegistry hives_{dir_.path().string()};
};

TEST_F(ComCreateTest, CreatesARegisteredClassByItsIdentifier) {
  ComPtr<ICounter> counter = NewCounter();
  ASSERT_TRUE(counter);
  LONG count = 0;
  EXPECT_EQ(counter->Increment(&count), S_OK);
  EXPECT_EQ(counter->Increment(&count), S_OK);
  EXPECT_EQ(count, 2);
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(counter.As(unknown), S_OK);
  EXPECT_TRUE(unknown);
}

TEST_F(ComCreateTest, LoadsTheLibraryOnceAndKeepsItWhileObjectsLive) {
  // Both objects come from one loaded copy, so each reports 2 objects created.
  ComPtr<ICounter> first = NewCounter();
  ComPtr<ICounter> second = NewCounter();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(ObjectsCreated(first), 2);
  EXPECT_EQ(ObjectsCreated(second), 2);

  CoFreeUnusedLibrariesEx(0);  // objects still live: the library stays
  first.Reset();
  EXPECT_EQ(ObjectsCreated(second), 2);
  // 3, not 1: second kept the library loaded after first was reset, so the same copy made the
  // third object.
  EXPECT_EQ(ObjectsCreated(NewCounter()), 3);
}

TEST_F(ComCreateTest, FreeUnusedLibrariesUnloadsIdleLibraries) {
  EXPECT_EQ(ObjectsCreated(NewCounter()), 1);
  EXPECT_EQ(ObjectsCreated(NewCounter()), 2);
  CoFreeUnusedLibrariesEx(0);
  EXPECT_EQ(ObjectsCreated(NewCounter()), 1) << "a fresh copy of the library";
}

// A library goes only after it has said it can go for the whole delay, so that a thread
// still returning from the last Release never finds its code unmapped.
TEST_F(ComCreateTest, IdleLibraryStaysForTheUnloadDelay) {
  // Pins the clock, so the unload delay is measured against time the test controls.
  ScopedClockOverride clock(std::chrono::system_clock::now());
  EXPECT_EQ(ObjectsCreated(NewCounter()), 1);
  CoFreeUnusedLibraries();  // idle from now on
  // With a delay of D, the clock is now D minus one second past the first idle report, so the
  // library must stay.
  clock.Advance(std::chrono::milliseconds(kDefaultUnloadDelayMs) - std::chrono::seconds(1));
  CoFreeUnusedLibraries();
  EXPECT_EQ(ObjectsCreated(NewCounter()), 2) << "not yet unloaded";

  // The clock is now exactly D past the first idle report, which is enough for the next call to
  // unload the library.
  clock.Advance(std::chrono::seconds(1));
  CoFreeUnusedLibraries();
  EXPECT_EQ(ObjectsCreated(NewCounter()), 1) << "unloaded after the delay";
}

TEST_F(ComCreateTest, ClassFactoryCreatesObjects) {
  ComPtr<IClassFactory> factory;
  // The returned factory reference is counted by the plug-in as a module reference.
  ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, IClassFactory::iid, factory.PutVoid()), S_OK);
  CoFreeUnusedLibrariesEx(0);  // a held factory keeps the library too
  ComPtr<ICounter> counter;
  ASSERT_EQ(factory->CreateInstance(nullptr, ICounter::iid, counter.PutVoid()), S_OK);
  // 1, because SetUp unloaded the library and the factory's copy has made no object before this
  // one.
  EXPECT_EQ(ObjectsCreated(counter), 1);
}

struct FailureCase {
  const char* what;
  CLSID clsid;
  const char* library;  // registered for `clsid`; null registers nothing
  // The result expected from both CoCreateInstance and CoGetClassObject.
  HRESULT expected;
};

// The cases go one step further into loading each time: no key, no file, no entry point, and then
// an entry point that refuses the class. They share kUnservedClass, and each Register overwrites
// the library path the case before it wrote.
TEST_F(ComCreateTest, FailuresAreTold) {
  const FailureCase cases[] = {
      {"class not registered", kUnregisteredClass, nullptr, REGDB_E_CLASSNOTREG},
      {"library file missing", kUnservedClass, "/nonexistent/TelvaneNothing.so", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {"library without entry point", kUnservedClass, TELVANE_TEST_NO_ENTRY_PLUGIN, CO_E_ERRORINDLL},
      {"library does not serve the class", kUnservedClass, TELVANE_TEST_COUNTER_PLUGIN, CLASS_E_CLASSNOTAVAILABLE},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.library) Register(c.clsid, c.library);
    int stale = 0;
    // The out pointer is set to a non-null address first, so the test can see that a failure
    // clears it.
    void* object = &stale;
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, ICounter::iid, &object), c.expected);
    EXPECT_EQ(object, nullptr);
    object = &stale;
    EXPECT_EQ(CoGetClassObject(c.clsid, IClassFactory::iid, &object), c.expected);
    EXPECT_EQ(object, nullptr);
  }
}

// A class key that has only a default value, and no InprocServer32 subkey, counts as not
// registered.
TEST_F(ComCreateTest, ClassKeyWithoutServerIsNotRegistered) {
  ASSERT_EQ(registry::SetString(Hive::ClassesRoot, "CLSID\\" + FormatGuid(kUnservedClass), "", "Counter"),
            ERROR_SUCCESS);
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(kUnservedClass, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, &object),
            REGDB_E_CLASSNOTREG);
}

TEST_F(ComCreateTest, CallerMistakesAndFactoryAnswers) {
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, ICounter::iid, nullptr), E_POINTER);
  EXPECT_EQ(CoGetClassObject(CLSID_TestCounter, IClassFactory::iid, nullptr), E_POINTER);
  void* object = nullptr;
  // A context of 0 asks for no in-process server, so no registered server applies.
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, 0, ICounter::iid, &object), REGDB_E_CLASSNOTREG);
  ComPtr<ICounter> outer = NewCounter();
  // A non-null outer object reaches the factory, and the factory refuses aggregation.
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, outer.Get(), CLSCTX_INPROC_SERVER, IUnknown::iid, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, kUnknownInterface, &object),
            E_NOINTERFACE);
  // Checks only the last call. The factory clears *object before it refuses an interface.
  EXPECT_EQ(object, nullptr);
}

TEST_F(ComCreateTest, ProgIdNamesItsClass) {
  // The class is read from the default value of the ProgID's CLSID subkey. The value here is
  // CLSID_TestCounter in lower case.
  ASSERT_EQ(registry::SetString(Hive::ClassesRoot, "SMSAgent.Counter.1\\CLSID", "", "{273bc264-b484-40fa-818e-d7eedcfdb9ef}"),
            ERROR_SUCCESS);
  ASSERT_EQ(registry::SetString(Hive::ClassesRoot, "SMSAgent.Broken\\CLSID", "", "not an identifier"), ERROR_SUCCESS);
  CLSID clsid{};
  // The name is given in lower case but registered in mixed case, so the lookup ignores case.
  EXPECT_EQ(CLSIDFromProgID("smsagent.counter.1", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestCounter);
  // A missing key, an unparsable value, an empty name and a name that climbs out of its key with
  // ".." are all refused the same way.
  for (const char* progid : {"SMSAgent.Missing", "SMSAgent.Broken", "", "CLSID\\..\\SMSAgent.Counter.1"})
    EXPECT_EQ(CLSIDFromProgID(progid, &clsid), CO_E_CLASSSTRING) << progid;
  EXPECT_EQ(CLSIDFromProgID("SMSAgent.Counter.1", nullptr), E_POINTER);
}

// Three threads each create 30 counters while another thread keeps unloading whatever has been
// idle for the short delay.
TEST_F(ComCreateTest, ConcurrentCreationAndUnloadingAreSafe) {
  // Long enough for a thread to return from its last Release, short enough that the
  // library really comes and goes while the others create.
  constexpr DWORD kShortUnloadDelayMs = 20;
  constexpr int kThreads = 3;
  constexpr int kRounds = 30;
  std::atomic<int> failures{0};
  std::atomic<bool> creating{true};
  std::thread unloader([&] {
    while (creating) CoFreeUnusedLibrariesEx(kShortUnloadDelayMs);
  });
  std::vector<std::thread> creators;
  for (int t = 0; t < kThreads; ++t)
    creators.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        ComPtr<ICounter> counter;
        LONG count = 0;
        // Each round's counter is new, so its first Increment must give exactly 1. Any other
        // result, or any failed call, counts as a failure.
        if (CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, ICounter::iid, counter.PutVoid()) != S_OK ||
            counter->Increment(&count) != S_OK || count != 1)
          ++failures;
      }
    });
  for (std::thread& creator : creators) creator.join();
  // Cleared only after every creator has joined, so unloading goes on through all the creation.
  creating = false;
  unloader.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace
