// RAII holders for GStreamer handles (elements, buses, samples, messages, caps, structures,
// mapped buffers), and the one-time library init every user of them needs first.
#pragma once

#include <gst/gst.h>

#include <memory>
#include <mutex>

#include "gobject_ptr.hpp"

namespace deskview {

// Initialises GStreamer the first time any thread calls it; later calls return at once.
inline void gst_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// Elements, pipelines and buses are GObjects. Element factories and gst_pipeline_new return
// floating references: hold those with GstElementPtr::ref_sink.
using GstElementPtr = GObjectPtr<GstElement>;
using GstBusPtr = GObjectPtr<GstBus>;

// Samples, messages, caps and buffers are mini objects with a reference count of their own.
struct GstMiniObjectDeleter {
    template <class T>
    void operator()(T* object) const {
        gst_mini_object_unref(GST_MINI_OBJECT_CAST(object));
    }
};

using GstSamplePtr = std::unique_ptr<GstSample, GstMiniObjectDeleter>;
using GstMessagePtr = std::unique_ptr<GstMessage, GstMiniObjectDeleter>;
using GstCapsPtr = std::unique_ptr<GstCaps, GstMiniObjectDeleter>;
using GstBufferPtr = std::unique_ptr<GstBuffer, GstMiniObjectDeleter>;

struct GstStructureDeleter {
    void operator()(GstStructure* structure) const { gst_structure_free(structure); }
};
using GstStructurePtr = std::unique_ptr<GstStructure, GstStructureDeleter>;

// A buffer mapped for reading for as long as this lives. The buffer must outlive it.
class GstBufferReadMap {
  public:
    explicit GstBufferReadMap(GstBuffer* buffer)
        : buffer_(buffer), mapped_(buffer && gst_buffer_map(buffer, &info_, GST_MAP_READ)) {}
    GstBufferReadMap(const GstBufferReadMap&) = delete;
    GstBufferReadMap& operator=(const GstBufferReadMap&) = delete;
    ~GstBufferReadMap() {
        if (mapped_) gst_buffer_unmap(buffer_, &info_);
    }

    explicit operator bool() const { return mapped_; }
    const guint8* data() const { return mapped_ ? info_.data : nullptr; }
    gsize size() const { return mapped_ ? info_.size : 0; }

  private:
    GstBuffer* buffer_;
    GstMapInfo info_{};
    bool mapped_;
};

// Brings an element (usually a pipeline) to the NULL state when it goes out of scope, which
// joins its streaming threads: declare it after whatever those threads write to.
class GstStopOnExit {
  public:
    explicit GstStopOnExit(GstElement* element) : element_(element) {}
    GstStopOnExit(const GstStopOnExit&) = delete;
    GstStopOnExit& operator=(const GstStopOnExit&) = delete;
    ~GstStopOnExit() { gst_element_set_state(element_, GST_STATE_NULL); }

  private:
    GstElement* element_;
};

}  // namespace deskview
