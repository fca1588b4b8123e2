// The one holder of automation objects: gives its object back when it goes out
// of scope, so every path of a caller releases what it obtained.
#pragma once

#include "autocom/AutoCom.h"

#include <utility>

class AutoComHeld {
public:
    AutoComHeld() = default;
    // Takes over an object (the getters return void*; null holds nothing).
    explicit AutoComHeld(void* object) : object_(static_cast<AutoComObject*>(object)) {}
    ~AutoComHeld() { Reset(); }
    AutoComHeld(const AutoComHeld&) = delete;
    AutoComHeld& operator=(const AutoComHeld&) = delete;
    AutoComHeld(AutoComHeld&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    AutoComHeld& operator=(AutoComHeld&& other) noexcept {
        if (this != &other) Reset(other.Detach());
        return *this;
    }

    // Releases the held object and takes over `object`.
    void Reset(void* object = nullptr) {
        AutoComObject* old = std::exchange(object_, static_cast<AutoComObject*>(object));
        if (old) old->Release();
    }
    // Hands the object over to the caller, who releases it.
    AutoComObject* Detach() { return std::exchange(object_, nullptr); }
    AutoComObject* get() const { return object_; }
    AutoComObject* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // The object that `command` returns from the held one; empty when there is none.
    AutoComHeld Object(const std::wstring& command) const {
        return AutoComHeld(object_ ? object_->GetObjectProperty(command.c_str()) : nullptr);
    }

private:
    AutoComObject* object_ = nullptr;
};
