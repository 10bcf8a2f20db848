// RAII holders for GLib-owned handles: GObject references, g_free'd strings, GError and
// other boxed GLib values, so feature code never unrefs or frees by hand.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

namespace deskview {

// Owns one reference to a GObject (or any type whose instances are GObjects).
template <class T>
class GObjectPtr {
  public:
    GObjectPtr() = default;
    // Takes ownership of a reference the caller already holds (a "transfer full" return).
    explicit GObjectPtr(T* owned) : ptr_(owned) {}
    GObjectPtr(const GObjectPtr& other) : ptr_(other.ptr_) {
        if (ptr_) g_object_ref(ptr_);
    }
    GObjectPtr(GObjectPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr other) noexcept {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    ~GObjectPtr() { reset(); }

    // Adds a reference to a borrowed pointer (a "transfer none" return).
    static GObjectPtr ref(T* borrowed) {
        if (borrowed) g_object_ref(borrowed);
        return GObjectPtr(borrowed);
    }
    // Sinks a floating reference (GtkWidget constructors, g_variant_new-like returns).
    static GObjectPtr ref_sink(T* floating) {
        if (floating) g_object_ref_sink(floating);
        return GObjectPtr(floating);
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

    // Gives up ownership without unreffing.
    T* release() { return std::exchange(ptr_, nullptr); }
    void reset(T* owned = nullptr) {
        if (T* old = std::exchange(ptr_, owned)) g_object_unref(old);
    }

  private:
    T* ptr_ = nullptr;
};

// Deleters for handles freed by a plain function.
struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
struct GBytesDeleter {
    void operator()(GBytes* b) const { g_bytes_unref(b); }
};
struct GStrvDeleter {
    void operator()(gchar** v) const { g_strfreev(v); }
};
struct GVariantDeleter {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};

using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;
using GStrvPtr = std::unique_ptr<gchar*, GStrvDeleter>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

// Copies a g_free'd string into a std::string and frees it ("" for null).
inline std::string take_string(gchar* owned) {
    GCharPtr holder(owned);
    return holder ? std::string(holder.get()) : std::string();
}

// Out-parameter adapter for GError**: `GErrorPtr err; f(..., GErrorOut(err));`.
class GErrorOut {
  public:
    explicit GErrorOut(GErrorPtr& target) : target_(target) {}
    GErrorOut(const GErrorOut&) = delete;
    GErrorOut& operator=(const GErrorOut&) = delete;
    ~GErrorOut() { target_.reset(raw_); }
    operator GError**() { return &raw_; }  // NOLINT(google-explicit-constructor)

  private:
    GErrorPtr& target_;
    GError* raw_ = nullptr;
};

// The message of an error, or a fallback when there is none.
inline std::string error_message(const GErrorPtr& error, const char* fallback = "unknown error") {
    return error && error->message ? std::string(error->message) : std::string(fallback);
}

}  // namespace deskview
