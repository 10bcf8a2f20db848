// A GObject signal handler that is disconnected when its owner goes away, so no callback can
// reach a destroyed C++ object.
#pragma once

#include <glib-object.h>

#include <utility>

#include "gobject_ptr.hpp"

namespace deskview {

class SignalConnection {
  public:
    SignalConnection() = default;
    // Keeps a reference on instance so the disconnect in the destructor is always valid.
    SignalConnection(gpointer instance, const char* signal, GCallback callback, gpointer data)
        : instance_(GObjectPtr<GObject>::ref(G_OBJECT(instance))),
          id_(g_signal_connect(instance, signal, callback, data)) {}
    SignalConnection(SignalConnection&& other) noexcept
        : instance_(std::move(other.instance_)), id_(std::exchange(other.id_, 0)) {}
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            instance_ = std::move(other.instance_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    ~SignalConnection() { disconnect(); }

    void disconnect() {
        if (instance_ && id_ != 0 && g_signal_handler_is_connected(instance_.get(), id_)) {
            g_signal_handler_disconnect(instance_.get(), id_);
        }
        id_ = 0;
        instance_.reset();
    }

  private:
    GObjectPtr<GObject> instance_;
    gulong id_ = 0;
};

}  // namespace deskview
