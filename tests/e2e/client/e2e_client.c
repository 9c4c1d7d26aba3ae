/* A tiny X client for the end-to-end tests: opens the windows described on
 * its command line (WM_CLASS, title, size, minimum, maximum and base size,
 * resize increments, aspect ratio, window gravity, position, process id and
 * machine (WM_CLIENT_MACHINE, this one's unless given),
 * window type, role, transient parent, struts, full screen), prints their
 * ids, and then
 * follows commands read from standard input. --fill paints the window in one
 * colour (the server draws it as the window's background). It quits on "quit", at the end
 * of its input (so it never outlives the harness), or when its last window
 * was closed through WM_DELETE_WINDOW.
 *
 *   e2e_client --window --class inst,Class --title T --size 400x300 \
 *              [--min 300x200] [--max 800x600] [--base 4x6] [--inc 10x20]
 *              [--aspect 4:3] [--gravity N]
 *              [--fullscreen 1] [--pos 10,20] [--pid N|none] [--machine HOST]
 *              [--type normal|dialog|utility|toolbar|dock|none] [--role R]
 *              [--transient-for I]
 *              [--strut l,r,t,b,ly0,ly1,ry0,ry1,tx0,tx1,bx0,bx1] [--unmapped 1]
 *              [--icon SIZE:AARRGGBB] [--desktop N|all] [--fill RRGGBB]
 *              [--user-time T|input] [--user-time-window 1] [--group 1]
 *              [--input 0|1] [--take-focus never] ...
 *
 * A class "inst,none" sets no WM_CLASS at all. --user-time sets
 * _NET_WM_USER_TIME (0: the window asks not to be focused when it maps;
 * "input": the time of the last button or key press the client saw, each
 * time the window is mapped, and none before any, as GTK and Qt stamp their
 * windows, and again at each press in it). --user-time-window 1 puts that
 * stamp on a hidden child window that _NET_WM_USER_TIME_WINDOW names, as GTK
 * does. --group 1 puts the window in the client's window group, as GTK
 * and Qt put every window of theirs: WM_HINTS' window group and
 * WM_CLIENT_LEADER name one hidden leader. --input writes WM_HINTS' input
 * flag (none written otherwise); --take-focus never lists WM_TAKE_FOCUS and
 * never answers it.
 *
 * --sandbox, given first, runs the client in a process namespace of its own,
 * as a sandbox (bubblewrap's --unshare-pid) runs an application: the
 * namespace's first process waits for the client, which is its second, so
 * its _NET_WM_PID is 2 unless --pid says otherwise. Its first line is then
 * "sandboxed <id here> <id in the namespace>", or "sandbox refused" when the
 * system allows no such namespace (and it exits).
 *
 * Output: one line "window <index> <decimal id> mapped|unmapped" per window,
 * then "ready".
 * Commands: "destroy I", "map I", "unmap I", "withdraw I", "title I text", "quit",
 * "desktop I N|all" (asks the window manager to move the window to a virtual
 * desktop), "fullscreen I" (asks it to make the window full screen),
 * "class I inst,Class" (names the window once it shows, as some clients do),
 * "pid I N" (a new _NET_WM_PID, as a window handed to another process),
 * "resize I WxH" (the window's size alone, as a toolkit resizes its own window),
 * "churn N" (opens N more windows like window 0 and closes each at once).
 */
#define _GNU_SOURCE /* unshare */
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#define MAX_WINDOWS 16

struct spec {
  const char *instance, *cls, *title, *type, *role, *machine;
  int width, height, min_w, min_h, max_w, max_h, base_w, base_h, inc_w, inc_h, fullscreen;
  int aspect_num, aspect_den, gravity;
  int x, y, has_pos, pid, transient_for, unmapped;
  int has_strut;
  uint32_t strut[12];
  int icon_size;
  uint32_t icon_argb;
  int has_desktop;
  uint32_t desktop;
  int has_fill;
  uint32_t fill_rgb;
  int has_user_time, user_time_of_input, grouped, has_time_window;
  int input;      /* WM_HINTS input: -1 none written, else the flag */
  int take_focus; /* WM_TAKE_FOCUS listed (and never answered) */
  uint32_t user_time;
  xcb_window_t time_window; /* carries _NET_WM_USER_TIME when set */
  xcb_window_t id;
  int alive;
};

static struct spec windows[MAX_WINDOWS];
static int count;
static xcb_connection_t *c;
static xcb_window_t leader; /* the window group's leader, made with its first window */
static uint32_t last_input_time; /* of the last button or key press seen; 0: none yet */

static xcb_atom_t atom(const char *name) {
  xcb_intern_atom_reply_t *r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
  xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
  free(r);
  return a;
}

static void handle_event(xcb_generic_event_t *e, xcb_window_t root);

/* The server's time now: of a property change of our own on `window`. */
static uint32_t server_time(xcb_window_t window) {
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_atom_t probe = atom("_E2E_TIME_PROBE");
  xcb_change_property(c, XCB_PROP_MODE_APPEND, window, probe, XCB_ATOM_STRING, 8, 0, "");
  xcb_flush(c);
  xcb_generic_event_t *e;
  uint32_t time = 0;
  while (!time && (e = xcb_wait_for_event(c))) {
    xcb_property_notify_event_t *p = (xcb_property_notify_event_t *)e;
    if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && p->window == window && p->atom == probe)
      time = p->time;
    else
      handle_event(e, root);
    free(e);
  }
  return time;
}

static void write_user_time(struct spec *w) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->time_window ? w->time_window : w->id,
                      atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1, &w->user_time);
}

static void stamp_user_time(struct spec *w) {
  if (!w->user_time_of_input) return;
  server_time(w->id); /* (every input sent before read with it) */
  w->user_time = last_input_time;
  if (!w->user_time) return;
  write_user_time(w);
}

static void set_title(struct spec *w, const char *title) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->id, atom("_NET_WM_NAME"), atom("UTF8_STRING"),
                      8, (uint32_t)strlen(title), title);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      (uint32_t)strlen(title), title);
}

static void set_class(struct spec *w, const char *instance, const char *cls) {
  char wm_class[256];
  int n = snprintf(wm_class, sizeof wm_class, "%s%c%s", instance, 0, cls);
  if (n < 0 || n >= (int)sizeof wm_class) return;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      (uint32_t)n + 1, wm_class);
}

static void create(struct spec *w, xcb_screen_t *screen) {
  w->id = xcb_generate_id(c);
  uint32_t values[2] = {w->has_fill ? w->fill_rgb : screen->white_pixel,
                        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
  if (w->user_time_of_input) values[1] |= XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_KEY_PRESS;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w->id, screen->root, (int16_t)w->x, (int16_t)w->y,
                    (uint16_t)w->width, (uint16_t)w->height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  if (strcmp(w->cls, "none") != 0) set_class(w, w->instance, w->cls);
  set_title(w, w->title);
  uint32_t pid = (uint32_t)(w->pid ? w->pid : getpid());
  if (w->pid >= 0) /* --pid none: no _NET_WM_PID at all */
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->id, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);
  char host[256] = "localhost";
  if (w->machine)
    snprintf(host, sizeof host, "%s", w->machine);
  else
    gethostname(host, sizeof host - 1);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->id, XCB_ATOM_WM_CLIENT_MACHINE,
                      XCB_ATOM_STRING, 8, (uint32_t)strlen(host), host);
  xcb_atom_t protocols[3] = {atom("WM_DELETE_WINDOW"), atom("_NET_WM_PING"),
                             atom("WM_TAKE_FOCUS")};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->id, atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32,
                      w->take_focus ? 3 : 2, protocols);
  if (w->input >= 0 && !w->grouped) {
    xcb_icccm_wm_hints_t input_hints;
    memset(&input_hints, 0, sizeof input_hints);
    xcb_icccm_wm_hints_set_input(&input_hints, (uint8_t)w->input);
    xcb_icccm_wm_hints_set_normal(&input_hints);
    xcb_icccm_set_wm_hints(c, w->id, &input_hints);
  }
  xcb_size_hints_t hints;
  memset(&hints, 0, sizeof hints);
  xcb_icccm_size_hints_set_size(&hints, 1, w->width, w->height);
  if (w->min_w > 0) xcb_icccm_size_hints_set_min_size(&hints, w->min_w, w->min_h);
  if (w->max_w > 0) xcb_icccm_size_hints_set_max_size(&hints, w->max_w, w->max_h);
  if (w->base_w > 0) xcb_icccm_size_hints_set_base_size(&hints, w->base_w, w->base_h);
  if (w->inc_w > 0) xcb_icccm_size_hints_set_resize_inc(&hints, w->inc_w, w->inc_h);
  if (w->has_pos) xcb_icccm_size_hints_set_position(&hints, 1, w->x, w->y);
  /* --aspect N:D: the one ratio the window keeps (minimum and maximum alike). */
  if (w->aspect_num > 0 && w->aspect_den > 0)
    xcb_icccm_size_hints_set_aspect(&hints, w->aspect_num, w->aspect_den, w->aspect_num,
                                    w->aspect_den);
  if (w->gravity > 0) xcb_icccm_size_hints_set_win_gravity(&hints, (xcb_gravity_t)w->gravity);
  xcb_icccm_set_wm_normal_hints(c, w->id, &hints);
  if (strcmp(w->type, "none") != 0) {
    char name[64];
    snprintf(name, sizeof name, "_NET_WM_WINDOW_TYPE_%s", w->type);
    for (char *p = name + 20; *p; ++p)
      if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
    xcb_atom_t type = atom(name);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->id, atom("_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &type);
  }
  if (w->role)
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->id, atom("WM_WINDOW_ROLE"), XCB_ATOM_STRING,
                        8, (uint32_t)strlen(w->role), w->role);
  if (w->transient_for >= 0 && w->transient_for < count && windows[w->transient_for].id)
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->id, XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &windows[w->transient_for].id);
  if (w->icon_size > 0) {
    uint32_t n = (uint32_t)(w->icon_size * w->icon_size);
    uint32_t *icon = malloc((n + 2) * sizeof *icon);
    icon[0] = icon[1] = (uint32_t)w->icon_size;
    for (uint32_t k = 0; k < n; ++k) icon[2 + k] = w->icon_argb;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->id, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL,
                        32, n + 2, icon);
    free(icon);
  }
  if (w->has_strut)
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->id, atom("_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, w->strut);
  if (w->has_time_window) {
    /* As GTK's: an input-only child, mapped, that only carries the stamp. */
    w->time_window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w->time_window, w->id, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, NULL);
    xcb_map_window(c, w->time_window);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->id, atom("_NET_WM_USER_TIME_WINDOW"),
                        XCB_ATOM_WINDOW, 32, 1, &w->time_window);
  }
  if (w->has_user_time && !w->user_time_of_input) write_user_time(w);
  if (w->grouped) {
    if (!leader) {
      /* Never mapped, its own leader, as the toolkits make it. */
      leader = xcb_generate_id(c);
      uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_create_window(c, XCB_COPY_FROM_PARENT, leader, screen->root, -1, -1, 1, 1, 0,
                        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                        &mask);
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, leader, atom("WM_CLIENT_LEADER"),
                          XCB_ATOM_WINDOW, 32, 1, &leader);
    }
    xcb_icccm_wm_hints_t wm_hints;
    memset(&wm_hints, 0, sizeof wm_hints);
    xcb_icccm_wm_hints_set_input(&wm_hints, w->input >= 0 ? (uint8_t)w->input : 1);
    xcb_icccm_wm_hints_set_normal(&wm_hints);
    xcb_icccm_wm_hints_set_window_group(&wm_hints, leader);
    xcb_icccm_set_wm_hints(c, w->id, &wm_hints);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->id, atom("WM_CLIENT_LEADER"), XCB_ATOM_WINDOW,
                        32, 1, &leader);
  }
  if (w->has_desktop)
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->id, atom("_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &w->desktop);
  /* Sticky in the state too, as toolkits do: xfwm4 takes no "all" desktop number. */
  xcb_atom_t states[2];
  uint32_t state_count = 0;
  if (w->has_desktop && w->desktop == 0xFFFFFFFFu)
    states[state_count++] = atom("_NET_WM_STATE_STICKY");
  if (w->fullscreen) states[state_count++] = atom("_NET_WM_STATE_FULLSCREEN");
  if (state_count)
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->id, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        state_count, states);
  if (!w->unmapped) {
    stamp_user_time(w);
    xcb_map_window(c, w->id);
  }
  w->alive = 1;
}

/* A desktop number, or "all" for every desktop (sticky). */
static int parse_desktop(const char *text, uint32_t *desktop) {
  if (strcmp(text, "all") == 0) {
    *desktop = 0xFFFFFFFFu;
    return 1;
  }
  return sscanf(text, "%u", desktop) == 1;
}

static int parse_args(int argc, char **argv) {
  struct spec *w = NULL;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    const char *v = i + 1 < argc ? argv[i + 1] : NULL;
    if (strcmp(a, "--window") == 0) {
      if (count == MAX_WINDOWS) return 0;
      w = &windows[count++];
      w->instance = "e2e";
      w->cls = "E2E";
      w->title = "window";
      w->type = "normal";
      w->width = 400, w->height = 300, w->transient_for = -1, w->input = -1;
      continue;
    }
    if (!w || !v) return 0;
    ++i;
    if (strcmp(a, "--class") == 0) {
      char *copy = strdup(v), *comma = strchr(copy, ',');
      if (!comma) return 0;
      *comma = 0;
      w->instance = copy, w->cls = comma + 1;
    } else if (strcmp(a, "--title") == 0) {
      w->title = v;
    } else if (strcmp(a, "--size") == 0) {
      if (sscanf(v, "%dx%d", &w->width, &w->height) != 2) return 0;
    } else if (strcmp(a, "--min") == 0) {
      if (sscanf(v, "%dx%d", &w->min_w, &w->min_h) != 2) return 0;
    } else if (strcmp(a, "--max") == 0) {
      if (sscanf(v, "%dx%d", &w->max_w, &w->max_h) != 2) return 0;
    } else if (strcmp(a, "--base") == 0) {
      if (sscanf(v, "%dx%d", &w->base_w, &w->base_h) != 2) return 0;
    } else if (strcmp(a, "--inc") == 0) {
      if (sscanf(v, "%dx%d", &w->inc_w, &w->inc_h) != 2) return 0;
    } else if (strcmp(a, "--aspect") == 0) {
      if (sscanf(v, "%d:%d", &w->aspect_num, &w->aspect_den) != 2) return 0;
    } else if (strcmp(a, "--gravity") == 0) {
      w->gravity = atoi(v);
    } else if (strcmp(a, "--fullscreen") == 0) {
      w->fullscreen = atoi(v);
    } else if (strcmp(a, "--pos") == 0) {
      if (sscanf(v, "%d,%d", &w->x, &w->y) != 2) return 0;
      w->has_pos = 1;
    } else if (strcmp(a, "--pid") == 0) {
      w->pid = strcmp(v, "none") == 0 ? -1 : atoi(v);
    } else if (strcmp(a, "--machine") == 0) {
      w->machine = v;
    } else if (strcmp(a, "--type") == 0) {
      w->type = v;
    } else if (strcmp(a, "--role") == 0) {
      w->role = v;
    } else if (strcmp(a, "--transient-for") == 0) {
      w->transient_for = atoi(v);
    } else if (strcmp(a, "--unmapped") == 0) {
      w->unmapped = atoi(v);
    } else if (strcmp(a, "--icon") == 0) {
      if (sscanf(v, "%d:%x", &w->icon_size, &w->icon_argb) != 2 || w->icon_size > 1024) return 0;
    } else if (strcmp(a, "--user-time") == 0) {
      w->user_time_of_input = strcmp(v, "input") == 0;
      if (!w->user_time_of_input && sscanf(v, "%u", &w->user_time) != 1) return 0;
      w->has_user_time = 1;
    } else if (strcmp(a, "--user-time-window") == 0) {
      w->has_time_window = atoi(v);
    } else if (strcmp(a, "--input") == 0) {
      w->input = atoi(v) != 0;
    } else if (strcmp(a, "--take-focus") == 0) {
      if (strcmp(v, "never") != 0) return 0;
      w->take_focus = 1;
    } else if (strcmp(a, "--group") == 0) {
      w->grouped = atoi(v);
    } else if (strcmp(a, "--fill") == 0) {
      if (sscanf(v, "%x", &w->fill_rgb) != 1) return 0;
      w->has_fill = 1;
    } else if (strcmp(a, "--strut") == 0) {
      unsigned s[12];
      if (sscanf(v, "%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u", &s[0], &s[1], &s[2], &s[3], &s[4],
                 &s[5], &s[6], &s[7], &s[8], &s[9], &s[10], &s[11]) != 12)
        return 0;
      for (int k = 0; k < 12; ++k) w->strut[k] = s[k];
      w->has_strut = 1;
    } else if (strcmp(a, "--desktop") == 0) {
      if (!parse_desktop(v, &w->desktop)) return 0;
      w->has_desktop = 1;
    } else {
      return 0;
    }
  }
  return count > 0;
}

static int alive_count(void) {
  int n = 0;
  for (int i = 0; i < count; ++i) n += windows[i].alive;
  return n;
}

/* A request to the window manager, as EWMH sends them: to the root window. */
static void send_to_root2(xcb_window_t window, const char *type, uint32_t d0, uint32_t d1,
                          uint32_t d2, uint32_t d3) {
  xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_client_message_event_t m;
  memset(&m, 0, sizeof m);
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = window;
  m.type = atom(type);
  m.data.data32[0] = d0;
  m.data.data32[1] = d1;
  m.data.data32[2] = d2;
  m.data.data32[3] = d3;
  xcb_send_event(c, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 (const char *)&m);
}

static void send_to_root(xcb_window_t window, const char *type, uint32_t d0) {
  send_to_root2(window, type, d0, 2 /* from a pager */, 0, 0);
}

static void handle_event(xcb_generic_event_t *e, xcb_window_t root) {
  if ((e->response_type & 0x7f) == XCB_BUTTON_PRESS || (e->response_type & 0x7f) == XCB_KEY_PRESS) {
    xcb_button_press_event_t *press = (xcb_button_press_event_t *)e;
    last_input_time = press->time;
    for (int i = 0; i < count; ++i)
      if (windows[i].alive && windows[i].id == press->event && windows[i].user_time_of_input) {
        windows[i].user_time = press->time;
        write_user_time(&windows[i]);
      }
  }
  if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return;
  xcb_client_message_event_t *m = (xcb_client_message_event_t *)e;
  if (m->type != atom("WM_PROTOCOLS")) return;
  if (m->data.data32[0] == atom("_NET_WM_PING")) {
    m->window = root;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   (const char *)m);
  } else if (m->data.data32[0] == atom("WM_DELETE_WINDOW")) {
    for (int i = 0; i < count; ++i)
      if (windows[i].alive && windows[i].id == m->window) {
        xcb_destroy_window(c, m->window);
        windows[i].alive = 0;
      }
  }
}

/* Returns 0 when the client should quit. */
static int handle_command(char *line) {
  int index = -1;
  uint32_t number = 0, size = 0;
  char text[512];
  if (strncmp(line, "quit", 4) == 0) return 0;
  if (sscanf(line, "destroy %d", &index) == 1 && index >= 0 && index < count) {
    xcb_destroy_window(c, windows[index].id);
    windows[index].alive = 0;
  } else if (sscanf(line, "map %d", &index) == 1 && index >= 0 && index < count) {
    /* (A destroyed window gets no property notice to time the stamp by.) */
    if (windows[index].alive) stamp_user_time(&windows[index]);
    xcb_map_window(c, windows[index].id);
  } else if (sscanf(line, "unmap %d", &index) == 1 && index >= 0 && index < count) {
    xcb_unmap_window(c, windows[index].id);
  } else if (sscanf(line, "withdraw %d", &index) == 1 && index >= 0 && index < count) {
    /* As ICCCM asks (and toolkits do): unmapped, and a synthetic UnmapNotify
       to the root for a window manager that missed the real one. */
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_unmap_notify_event_t notify;
    memset(&notify, 0, sizeof notify);
    notify.response_type = XCB_UNMAP_NOTIFY;
    notify.event = screen->root;
    notify.window = windows[index].id;
    xcb_unmap_window(c, windows[index].id);
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   (const char *)&notify);
  } else if (sscanf(line, "title %d %511[^\n]", &index, text) == 2 && index >= 0 && index < count) {
    set_title(&windows[index], text);
  } else if (sscanf(line, "class %d %255[^,],%255s", &index, text, text + 256) == 3 &&
             index >= 0 && index < count) {
    set_class(&windows[index], text, text + 256);
  } else if (sscanf(line, "pid %d %u", &index, &number) == 2 && index >= 0 && index < count) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, windows[index].id, atom("_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &number);
  } else if (sscanf(line, "churn %d", &index) == 1 && index > 0) {
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    for (int k = 0; k < index; ++k) {
      struct spec copy = windows[0];
      copy.unmapped = 0;
      copy.has_desktop = 0;
      create(&copy, screen);
      xcb_flush(c);
      xcb_destroy_window(c, copy.id);
    }
  } else if (sscanf(line, "resize %d %ux%u", &index, &number, &size) == 3 && index >= 0 &&
             index < count) {
    /* As a toolkit resizes its own window: the size alone, where it stands. */
    const uint32_t values[] = {number, size};
    xcb_configure_window(c, windows[index].id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
  } else if (sscanf(line, "fullscreen %d", &index) == 1 && index >= 0 && index < count) {
    send_to_root2(windows[index].id, "_NET_WM_STATE", 1 /* add */,
                  atom("_NET_WM_STATE_FULLSCREEN"), 0, 1 /* from the application */);
  } else if (sscanf(line, "desktop %d %63s", &index, text) == 2 && index >= 0 && index < count) {
    uint32_t desktop;
    if (parse_desktop(text, &desktop)) {
      send_to_root(windows[index].id, "_NET_WM_DESKTOP", desktop);
      if (desktop == 0xFFFFFFFFu) /* add the sticky state, as a pager would */
        send_to_root2(windows[index].id, "_NET_WM_STATE", 1, atom("_NET_WM_STATE_STICKY"), 0, 2);
    }
  }
  xcb_flush(c);
  printf("ok\n");
  fflush(stdout);
  return 1;
}

/* Waits for `child` and ends as it ended. */
static void exit_with(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

/* Returns in the namespace's second process; the others wait for it. */
static int enter_sandbox(void) {
  if (unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) return 0;
  pid_t init = fork();
  if (init < 0) return 0;
  if (init > 0) exit_with(init);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  pid_t app = fork();
  if (app < 0) _exit(1);
  if (app > 0) exit_with(app);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  /* The outer ids first: /proc is this machine's. */
  FILE *status = fopen("/proc/self/status", "r");
  char line[256];
  unsigned outer = 0, inner = 0;
  while (status && fgets(line, sizeof line, status))
    if (sscanf(line, "NSpid: %u %u", &outer, &inner) == 2) break;
  if (status) fclose(status);
  printf("sandboxed %u %u\n", outer, (unsigned)getpid());
  return 1;
}

int main(int argc, char **argv) {
  if (argc > 1 && strcmp(argv[1], "--sandbox") == 0) {
    if (!enter_sandbox()) {
      printf("sandbox refused\n");
      return 3;
    }
    argv[1] = argv[0];
    ++argv, --argc;
  }
  if (!parse_args(argc, argv)) {
    fprintf(stderr, "usage: e2e_client --window [options] ...\n");
    return 2;
  }
  c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "e2e_client: cannot open the display\n");
    return 1;
  }
  xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  for (int i = 0; i < count; ++i) create(&windows[i], screen);
  xcb_flush(c);
  for (int i = 0; i < count; ++i)
    printf("window %d %u %s\n", i, windows[i].id, windows[i].unmapped ? "unmapped" : "mapped");
  printf("ready\n");
  fflush(stdout);

  char buffer[4096];
  size_t used = 0;
  struct pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {0, POLLIN, 0}};
  for (;;) {
    xcb_generic_event_t *e;
    while ((e = xcb_poll_for_event(c))) {
      handle_event(e, screen->root);
      free(e);
    }
    xcb_flush(c);
    if (xcb_connection_has_error(c) || alive_count() == 0) break;
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(0, buffer + used, sizeof buffer - 1 - used);
      if (n <= 0) break;
      used += (size_t)n;
      buffer[used] = 0;
      char *newline;
      while ((newline = strchr(buffer, '\n'))) {
        *newline = 0;
        if (!handle_command(buffer)) goto done;
        size_t rest = used - (size_t)(newline + 1 - buffer);
        memmove(buffer, newline + 1, rest);
        used = rest;
        buffer[used] = 0;
      }
      if (used == sizeof buffer - 1) used = 0;
    }
  }
done:
  xcb_disconnect(c);
  return 0;
}
