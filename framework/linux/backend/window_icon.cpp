#include "window_icon.hpp"

#include <gtk/gtk.h>

#include <string>

#include "gobject_ptr.hpp"

namespace deskview {
namespace {

struct PixbufListDeleter {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using PixbufList = std::unique_ptr<GList, PixbufListDeleter>;

Result<GObjectPtr<GdkPixbuf>> decode_png(std::span<const unsigned char> png) {
    GErrorPtr error;
    auto loader =
        GObjectPtr<GdkPixbufLoader>(gdk_pixbuf_loader_new_with_type("png", GErrorOut(error)));
    if (!loader) return make_error("no PNG decoder: " + error_message(error));
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), GErrorOut(error));
    // Closing is needed after a failed write too, or the loader complains when it is freed.
    GErrorPtr close_error;
    const bool closed = gdk_pixbuf_loader_close(loader.get(), GErrorOut(close_error));
    if (!written || !closed)
        return make_error("cannot decode the window icon: " +
                          error_message(error ? error : close_error));
    return GObjectPtr<GdkPixbuf>::ref(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

}  // namespace

Result<void> set_window_icon(const std::vector<std::span<const unsigned char>>& pngs) {
    PixbufList list;
    for (auto png : pngs) {
        auto pixbuf = decode_png(png);
        if (!pixbuf) return pixbuf.error();
        list.reset(g_list_append(list.release(), pixbuf->release()));
    }
    // GTK keeps its own references and updates every existing window.
    gtk_window_set_default_icon_list(list.get());
    return {};
}

}  // namespace deskview
