// Where GLib takes its slices from: GStreamer's buffers and events, GLib's lists and queues.
#pragma once

namespace deskview {

// Whether GLib's slices come from malloc, so that what a decode frees goes back to the system
// with a malloc_trim. GLib before 2.76 keeps freed slices in magazines and slabs of its own
// unless told otherwise before its first slice; an executable that links this file tells it.
bool slices_from_malloc();

}  // namespace deskview
