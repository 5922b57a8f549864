// A minimal in-process server: one counter class, its factory and the two entry points the
// component loader uses.
#include <atomic>
#include <new>

#include "platform/tests/plugin/counter.h"

namespace {

// Objects alive plus references to the factory: while any exist the library must stay.
std::atomic<LONG> g_module_references{0};
// Never goes down, and starts from zero each time the library is loaded, so it counts the objects
// made by one loaded copy.
std::atomic<LONG> g_objects_created{0};

class CCounter final : public ICounter {
 public:
  CCounter() {
    // Every live object counts as a module reference until its destructor runs.
    ++g_module_references;
    ++g_objects_created;
  }

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IUnknown::iid && riid != ICounter::iid) return E_NOINTERFACE;
    // On success the caller gets its own reference.
    AddRef();
    *object = static_cast<ICounter*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT Increment(LONG* count) override {
    if (!count) return E_POINTER;
    *count = ++count_;
    return S_OK;
  }
  HRESULT ObjectsCreated(LONG* count) override {
    if (!count) return E_POINTER;
    *count = g_objects_created;
    return S_OK;
  }

 private:
  ~CCounter() { --g_module_references; }

  // Starts at 1, the creator's reference. CreateInstance gives that reference up after
  // QueryInterface.
  std::atomic<ULONG> references_{1};
  LONG count_ = 0;
};

class CCounterFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IUnknown::iid && riid != IClassFactory::iid) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // The factory has static lifetime; its references only keep the library loaded.
  ULONG AddRef() override { return static_cast<ULONG>(++g_module_references); }
  ULONG Release() override { return static_cast<ULONG>(--g_module_references); }

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // A nothrow allocation, so running out of memory becomes E_OUTOFMEMORY instead of an
    // exception.
    auto* counter = new (std::nothrow) CCounter;
    if (!counter) return E_OUTOFMEMORY;
    // If QueryInterface succeeds, the caller holds the only reference left after Release. If it
    // fails, Release takes the count to 0 and deletes the object.
    const HRESULT hr = counter->QueryInterface(riid, object);
    counter->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    // Locking counts as a factory reference, so a locked server keeps the library loaded.
    if (lock) AddRef();
    else Release();
    return S_OK;
  }
};

// A static object, so handing out its interface never allocates.
CCounterFactory g_factory;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& clsid, const IID& riid,
                                                                          void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Only CLSID_TestCounter is served. Any other class gets CLASS_E_CLASSNOTAVAILABLE.
  if (clsid != CLSID_TestCounter) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(riid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  // S_OK only when no object is alive and no factory reference or lock remains.
  return g_module_references == 0 ? S_OK : S_FALSE;
}
