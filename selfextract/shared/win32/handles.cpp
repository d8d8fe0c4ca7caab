// The handle table: one slot per live object, tagged with kind and
// generation.
#include <vector>

#include "device/mutex.h"
#include "win32/internal.h"

namespace win32 {

namespace {

// A slot with no object is free. Its kind and generation stay behind after removal, so reusing the
// slot bumps the generation and old handles stop matching.
struct Slot {
  HandleKind kind = HandleKind::kFile;
  uint32_t generation = 0;
  std::shared_ptr<HandleObject> object;
};

constexpr uintptr_t kIndexBits = 16;
// 65535 is both the mask that pulls the slot number out of a handle and the cap on table size,
// since slot numbers run from 1 to 65535.
constexpr uintptr_t kMaxSlots = (uintptr_t{1} << kIndexBits) - 1;

// Never destroyed: threads may still close handles while the process ends.
device::Mutex& HandleTableLock() {
  static auto* lock = new device::Mutex();
  return *lock;
}
std::vector<Slot>& Slots() REQUIRES(HandleTableLock()) {
  static auto* slots = new std::vector<Slot>();
  return *slots;
}

// Handle values are multiples of 4, never 0 or -1.
HANDLE Encode(size_t index, uint32_t generation) {
  // The index is stored plus one, then everything is shifted left two bits. Example: index 0,
  // generation 1 gives ((1 << 16) | 1) << 2 = 0x40004.
  const uintptr_t value = ((uintptr_t{generation} << kIndexBits) | (index + 1))
                          << 2;
  return reinterpret_cast<HANDLE>(value);
}

bool Decode(HANDLE handle, size_t* index, uint32_t* generation) {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  // Rejects both 0 and INVALID_HANDLE_VALUE, since neither is a nonzero multiple of 4.
  if (value == 0 || (value & 3) != 0) return false;
  const uintptr_t raw = value >> 2;
  const uintptr_t slot = raw & kMaxSlots;
  if (slot == 0) return false;
  *index = slot - 1;
  *generation = static_cast<uint32_t>(raw >> kIndexBits);
  return true;
}

Slot* SlotOf(HANDLE handle, HandleKind kind) REQUIRES(HandleTableLock()) {
  size_t index;
  uint32_t generation;
  if (!Decode(handle, &index, &generation)) return nullptr;
  auto& slots = Slots();
  if (index >= slots.size()) return nullptr;
  Slot& slot = slots[index];
  // An empty slot, a handle of another kind and an old generation are all refused, so a closed
  // handle never reaches the new object in its slot.
  if (!slot.object || slot.kind != kind || slot.generation != generation) {
    return nullptr;
  }
  return &slot;
}

}  // namespace

HANDLE AddHandle(HandleKind kind, std::shared_ptr<HandleObject> object) {
  device::MutexLock lock(&HandleTableLock());
  auto& slots = Slots();
  size_t index = 0;
  while (index < slots.size() && slots[index].object) ++index;
  if (index == slots.size()) {
    if (slots.size() >= kMaxSlots) {
      SetLastError(4);  // ERROR_TOO_MANY_OPEN_FILES
      return INVALID_HANDLE_VALUE;
    }
    slots.emplace_back();
  }
  Slot& slot = slots[index];
  // Generation 0 is skipped so that a handle never encodes to small values
  // reused by other slots' first lives.
  slot.generation = (slot.generation + 1) & 0x3FFFFFFF;
  if (slot.generation == 0) slot.generation = 1;
  slot.kind = kind;
  slot.object = std::move(object);
  return Encode(index, slot.generation);
}

std::shared_ptr<HandleObject> FindHandle(HANDLE handle, HandleKind kind) {
  // Settled before the table lock is taken, as each call of this thread into the platform is to
  // do.
  SettleOwnedPaint();
  device::MutexLock lock(&HandleTableLock());
  Slot* slot = SlotOf(handle, kind);
  return slot ? slot->object : nullptr;
}

bool RemoveHandle(HANDLE handle, HandleKind kind) {
  // Declared before the lock guard, so it is destroyed after the guard unlocks. The object's
  // destructor then runs without the table lock held.
  std::shared_ptr<HandleObject> doomed;  // released outside the lock
  device::MutexLock lock(&HandleTableLock());
  Slot* slot = SlotOf(handle, kind);
  if (!slot) return false;
  doomed = std::move(slot->object);
  return true;
}

size_t OpenHandleCount(HandleKind kind) {
  device::MutexLock lock(&HandleTableLock());
  size_t count = 0;
  // A linear scan over every slot, free ones included.
  for (const Slot& slot : Slots()) {
    if (slot.object && slot.kind == kind) ++count;
  }
  return count;
}

}  // namespace win32
