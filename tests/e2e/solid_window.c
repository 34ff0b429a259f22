/* A native Wayland window for the lanes: one xdg_toplevel of a given size filled with one
 * colour from a wl_shm buffer, with no decoration of its own. It prints "shown" on stdout once
 * its first frame is committed, and runs until the compositor closes it or it is killed.
 *
 *   solid_window WIDTH HEIGHT RRGGBB
 *
 * A Wayland client cannot raise itself: a test clicks it, as a user does. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

struct window {
    struct wl_compositor *compositor;
    struct wl_shm *shm;
    struct xdg_wm_base *wm_base;
    struct wl_surface *surface;
    struct xdg_surface *xdg_surface;
    struct xdg_toplevel *toplevel;
    struct wl_buffer *buffer;
    int width, height;
    uint32_t colour;
    int shown, closed;
};

static void fail(const char *what)
{
    fprintf(stderr, "solid_window: %s%s%s\n", what, errno ? ": " : "", errno ? strerror(errno) : "");
    exit(1);
}

static void ping(void *data, struct xdg_wm_base *wm_base, uint32_t serial)
{
    (void)data;
    xdg_wm_base_pong(wm_base, serial);
}

static const struct xdg_wm_base_listener wm_base_listener = { ping };

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                   uint32_t version)
{
    struct window *w = data;
    (void)version;
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        w->compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        w->shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
        w->wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
        xdg_wm_base_add_listener(w->wm_base, &wm_base_listener, w);
    }
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = { global, global_remove };

static struct wl_buffer *solid_buffer(struct window *w)
{
    int stride = w->width * 4, size = stride * w->height;
    int fd = memfd_create("solid_window", MFD_CLOEXEC);
    if (fd < 0)
        fail("memfd_create");
    if (ftruncate(fd, size) < 0)
        fail("ftruncate");
    uint32_t *pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED)
        fail("mmap");
    for (int i = 0; i < w->width * w->height; ++i)
        pixels[i] = 0xff000000u | w->colour;
    munmap(pixels, size);
    struct wl_shm_pool *pool = wl_shm_create_pool(w->shm, fd, size);
    struct wl_buffer *buffer =
        wl_shm_pool_create_buffer(pool, 0, w->width, w->height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

static void surface_configure(void *data, struct xdg_surface *xdg_surface, uint32_t serial)
{
    struct window *w = data;
    xdg_surface_ack_configure(xdg_surface, serial);
    /* The size stays ours whatever the compositor suggests: the test looks for it. */
    if (!w->buffer)
        w->buffer = solid_buffer(w);
    wl_surface_attach(w->surface, w->buffer, 0, 0);
    wl_surface_damage(w->surface, 0, 0, w->width, w->height);
    wl_surface_commit(w->surface);
    if (!w->shown) {
        w->shown = 1;
        printf("shown\n");
        fflush(stdout);
    }
}

static const struct xdg_surface_listener surface_listener = { surface_configure };

static void toplevel_configure(void *data, struct xdg_toplevel *toplevel, int32_t width, int32_t height,
                               struct wl_array *states)
{
    (void)data, (void)toplevel, (void)width, (void)height, (void)states;
}

static void toplevel_close(void *data, struct xdg_toplevel *toplevel)
{
    struct window *w = data;
    (void)toplevel;
    w->closed = 1;
}

static const struct xdg_toplevel_listener toplevel_listener = { toplevel_configure, toplevel_close };

int main(int argc, char **argv)
{
    struct window w = { 0 };
    char *end;
    if (argc != 4 || (w.width = atoi(argv[1])) <= 0 || (w.height = atoi(argv[2])) <= 0 ||
        (w.colour = (uint32_t)strtoul(argv[3], &end, 16), *end) || strlen(argv[3]) != 6) {
        fprintf(stderr, "usage: solid_window WIDTH HEIGHT RRGGBB\n");
        return 2;
    }
    struct wl_display *display = wl_display_connect(NULL);
    if (!display)
        fail("cannot connect to the Wayland display");
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &w);
    wl_display_roundtrip(display);
    errno = 0;
    if (!w.compositor || !w.shm || !w.wm_base)
        fail("the compositor offers no wl_compositor, wl_shm or xdg_wm_base");
    w.surface = wl_compositor_create_surface(w.compositor);
    w.xdg_surface = xdg_wm_base_get_xdg_surface(w.wm_base, w.surface);
    xdg_surface_add_listener(w.xdg_surface, &surface_listener, &w);
    w.toplevel = xdg_surface_get_toplevel(w.xdg_surface);
    xdg_toplevel_add_listener(w.toplevel, &toplevel_listener, &w);
    xdg_toplevel_set_title(w.toplevel, "solid_window");
    xdg_toplevel_set_app_id(w.toplevel, "solid_window");
    /* A fixed size: tiling compositors float it rather than stretch it. */
    xdg_toplevel_set_min_size(w.toplevel, w.width, w.height);
    xdg_toplevel_set_max_size(w.toplevel, w.width, w.height);
    wl_surface_commit(w.surface);
    while (!w.closed && wl_display_dispatch(display) != -1)
        ;
    wl_display_disconnect(display);
    return 0;
}
