// Preloaded into a WebKitGTK program to time the first script message each page posts.
//
// Every g_signal_connect_data() for a "script-message-*" signal gets a handler of ours
// connected just before it. That handler runs first and, on the first message that reaches
// the n-th object connected this way (n counts from 0 in connection order, one user content
// manager per web view), appends "<n> <CLOCK_MONOTONIC nanoseconds>" to
// $BENCH_FIRST_MESSAGE_FILE. It returns FALSE, so the program's own handler still receives and
// answers the message. The program is not changed: the app and the anchor are timed alike.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <glib-object.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef gulong (*ConnectFn)(gpointer, const gchar*, GCallback, gpointer, GClosureNotify,
                            GConnectFlags);

enum { kMaxTracked = 64 };

static ConnectFn real_connect;
static gpointer tracked[kMaxTracked];  // the connected objects, in connection order
static gboolean stamped[kMaxTracked];
static int tracked_count;

// The web and network processes the program spawns must not carry the probe.
__attribute__((constructor)) static void leave_children_alone(void) {
    unsetenv("LD_PRELOAD");
}

static void stamp(int index) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* path = getenv("BENCH_FIRST_MESSAGE_FILE");
    if (path == NULL) return;
    char line[64];
    const int length = snprintf(line, sizeof line, "%d %lld\n", index,
                                (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    // One write of a whole line to an O_APPEND file: a reader never sees half a line.
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (write(fd, line, (size_t)length) != length) perror("first_message_probe");
    close(fd);
}

// Matches both signatures: (manager, value[, reply], data) -> gboolean.
static gboolean on_script_message(gpointer manager, gpointer value, gpointer reply, gpointer data) {
    (void)manager, (void)value, (void)reply;
    const int index = GPOINTER_TO_INT(data);
    if (!stamped[index]) {
        stamped[index] = TRUE;
        stamp(index);
    }
    return FALSE;
}

static int index_of(gpointer instance) {
    for (int i = 0; i < tracked_count; i++) {
        if (tracked[i] == instance) return i;
    }
    if (tracked_count == kMaxTracked) return -1;
    tracked[tracked_count] = instance;
    return tracked_count++;
}

gulong g_signal_connect_data(gpointer instance, const gchar* signal, GCallback handler,
                             gpointer data, GClosureNotify destroy, GConnectFlags flags) {
    if (real_connect == NULL) real_connect = (ConnectFn)dlsym(RTLD_NEXT, "g_signal_connect_data");
    if (signal != NULL && strncmp(signal, "script-message-", strlen("script-message-")) == 0) {
        const int index = index_of(instance);
        if (index >= 0) {
            real_connect(instance, signal, G_CALLBACK(on_script_message), GINT_TO_POINTER(index),
                         NULL, 0);
        }
    }
    return real_connect(instance, signal, handler, data, destroy, flags);
}
