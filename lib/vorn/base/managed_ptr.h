// Ownership of a single object that lives in the application's memory.

#pragma once

#include <memory>
#include <new>
#include <utility>

#include "vorn/base/memory.h"

namespace vorn {

// Holds the manager by value, so that it can free an object which contains the manager.
struct ManagedDeleter {
  template <typename T>
  void operator()(T* object) const {
    object->~T();
    MemoryManagerFree(&memory, object);
  }

  VornMemoryManager memory;
};

template <typename T>
using ManagedPtr = std::unique_ptr<T, ManagedDeleter>;

// Null when memory runs out.
template <typename T, typename... Args>
ManagedPtr<T> MakeManaged(const VornMemoryManager& memory, Args&&... args) {
  void* const storage = MemoryManagerAlloc(&memory, sizeof(T));
  T* const object = storage ? new (storage) T{std::forward<Args>(args)...} : nullptr;
  return ManagedPtr<T>(object, {memory});
}

}  // namespace vorn
