/* Preloaded into a program, it makes the X server's XInput extension read as
 * absent, as on a server built without it: xcb answers
 * xcb_get_extension_data for it with a reply whose "present" is 0. Xvfb
 * cannot leave that extension out itself. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

typedef const xcb_query_extension_reply_t *(*extension_data_fn)(xcb_connection_t *,
                                                                 xcb_extension_t *);

const xcb_query_extension_reply_t *xcb_get_extension_data(xcb_connection_t *c,
                                                          xcb_extension_t *ext) {
  static const xcb_query_extension_reply_t absent = {.response_type = 1, .present = 0};
  static extension_data_fn real;
  if (ext && ext->name && strcmp(ext->name, "XInputExtension") == 0) return &absent;
  if (!real) real = (extension_data_fn)dlsym(RTLD_NEXT, "xcb_get_extension_data");
  return real ? real(c, ext) : NULL;
}
