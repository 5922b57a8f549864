// The enumerator shape of the component model (Next, Skip, Reset, Clone) over a fixed
// snapshot of referenced items: connection points or subscriptions. Every item handed out
// carries a new reference for the caller.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/com_object.h"
#include "platform/connection_points.h"

namespace snapshot_detail {
inline void AddRefItem(const CONNECTDATA& item) { item.pUnk->AddRef(); }
inline void ReleaseItem(const CONNECTDATA& item) { item.pUnk->Release(); }
inline void AddRefItem(IConnectionPoint* item) { item->AddRef(); }
inline void ReleaseItem(IConnectionPoint* item) { item->Release(); }
}  // namespace snapshot_detail

template <class Interface, class Item>
class SnapshotEnum final : public ComObject<Interface> {
 public:
  /// Takes over one reference per item in `items`, starting at `position`.
  explicit SnapshotEnum(std::vector<Item> items, std::size_t position = 0)
      : items_(std::move(items)), position_(position) {}
  ~SnapshotEnum() override {
    for (const Item& item : items_) snapshot_detail::ReleaseItem(item);
  }

  /// Copies up to `count` items; S_FALSE when fewer were left.
  HRESULT Next(ULONG count, Item* out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    if (count != 1 && !fetched) return E_INVALIDARG;
    ULONG copied = 0;
    for (; copied < count && position_ < items_.size(); ++copied, ++position_) {
      out[copied] = items_[position_];
      snapshot_detail::AddRefItem(out[copied]);
    }
    if (fetched) *fetched = copied;
    return copied == count ? S_OK : S_FALSE;
  }
  /// Passes over `count` items; S_FALSE when fewer were left.
  HRESULT Skip(ULONG count) override {
    const std::size_t left = items_.size() - position_;
    position_ += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }
  /// A second enumerator over the same snapshot at the same position.
  HRESULT Clone(Interface** copy) override {
    if (!copy) return E_POINTER;
    for (const Item& item : items_) snapshot_detail::AddRefItem(item);
    return CreateComObject<SnapshotEnum>(Interface::iid, reinterpret_cast<void**>(copy), items_,
                                         position_);
  }

 protected:
  void* InterfaceFor(REFIID riid) override {
    return riid == IUnknown::iid || riid == Interface::iid ? static_cast<Interface*>(this) : nullptr;
  }

 private:
  std::vector<Item> items_;
  std::size_t position_;
};
