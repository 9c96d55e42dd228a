/* The boundary between the program and the AT-SPI module it loads once a
 * screen reader may be listening, in plain C: the program and the module
 * each carry their own C++ runtime, so nothing of C++ (no library type, no
 * exception, no allocation freed on the other side) crosses it. */
#ifndef NUBREL_PLATFORM_ATSPI_MODULE_ABI_H
#define NUBREL_PLATFORM_ATSPI_MODULE_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever anything below changes in size, order or meaning. */
#define NUBREL_ATSPI_ABI_VERSION 3u

/* The module exports two data symbols and nothing else:
 *   const uint32_t nubrel_atspi_abi_version;        NUBREL_ATSPI_ABI_VERSION
 *   const struct nubrel_atspi_module nubrel_atspi_module;
 * The program reads the version first and calls nothing of a module whose
 * version is not its own. */
#define NUBREL_ATSPI_VERSION_SYMBOL "nubrel_atspi_abi_version"
#define NUBREL_ATSPI_MODULE_SYMBOL "nubrel_atspi_module"

/* Results: 0 or more is success (1 and 0 answer yes-or-no questions), a
 * negative errno value is a failure. */
#define NUBREL_ATSPI_FAILED(result) ((result) < 0)

/* UTF-8 text that is not NUL-terminated. It belongs to whoever passes it,
 * and is read only during the call it is passed to (or, in a node, until
 * the next call of describe). */
struct nubrel_atspi_text {
  const char* data;
  size_t size;
};

struct nubrel_atspi_rect {
  int32_t x, y, width, height;
};

/* Node ids: the application is 1, 0 is none. */
#define NUBREL_ATSPI_NO_NODE 0u
#define NUBREL_ATSPI_ROOT_NODE 1u

enum nubrel_atspi_role {
  NUBREL_ATSPI_ROLE_APPLICATION = 0,
  NUBREL_ATSPI_ROLE_FRAME = 1,
  NUBREL_ATSPI_ROLE_DIALOG = 2,
  NUBREL_ATSPI_ROLE_PANEL = 3,
  NUBREL_ATSPI_ROLE_PUSH_BUTTON = 4,
  NUBREL_ATSPI_ROLE_IMAGE = 5,
  NUBREL_ATSPI_ROLE_LABEL = 6,
  NUBREL_ATSPI_ROLE_FILLER = 7
};

enum nubrel_atspi_state {
  NUBREL_ATSPI_ENABLED = 1u << 0,
  NUBREL_ATSPI_FOCUSABLE = 1u << 1,
  NUBREL_ATSPI_FOCUSED = 1u << 2,
  NUBREL_ATSPI_VISIBLE = 1u << 3,
  NUBREL_ATSPI_SHOWING = 1u << 4,
  NUBREL_ATSPI_ACTIVE = 1u << 5,    /* a window: it has the keyboard focus */
  NUBREL_ATSPI_RESIZABLE = 1u << 6, /* a window */
  NUBREL_ATSPI_MODAL = 1u << 7      /* a window */
};

/* A node as the program describes it. Every pointer in it points into the
 * program's memory and stays valid until the program's next describe. */
struct nubrel_atspi_node {
  uint32_t parent;
  const uint32_t* children; /* in the order a reader walks them */
  size_t child_count;
  uint32_t role; /* enum nubrel_atspi_role */
  struct nubrel_atspi_text name;
  struct nubrel_atspi_text description;
  uint32_t states; /* enum nubrel_atspi_state bits */
  struct nubrel_atspi_rect on_screen; /* screen coordinates */
  struct nubrel_atspi_rect in_window; /* the window's client coordinates */
  const struct nubrel_atspi_text* actions; /* their names, e.g. "click" */
  size_t action_count;
};

/* What the program gives the module: its tree, asked only from inside the
 * module's dispatch, on the GUI thread. Each returns 1 (yes), 0 (no such
 * node, or refused) or a negative errno value. A request is carried out
 * once dispatch has returned. */
struct nubrel_atspi_tree {
  uint32_t size; /* sizeof (struct nubrel_atspi_tree) of the program */
  void* context;
  int (*describe)(void* context, uint32_t id, struct nubrel_atspi_node* out);
  int (*request_action)(void* context, uint32_t id, int32_t index);
  int (*request_focus)(void* context, uint32_t id);
  /* The name that begins the program's messages on stderr, which the
   * module's own begin with too; read during open. */
  struct nubrel_atspi_text program_name;
};

/* What the program's loop waits on for the connection: a descriptor (-1:
 * none) to be readable or writable, and a timeout in milliseconds (-1:
 * none, 0: work is at hand). */
struct nubrel_atspi_wait {
  int32_t descriptor;
  int32_t readable;
  int32_t writable;
  int32_t timeout_ms;
};

/* What changed, as the program tells it: the kind says which fields count
 * (the program's own change in platform/accessibility.h says what each
 * means). */
enum nubrel_atspi_change_kind {
  NUBREL_ATSPI_CHANGE_NAME = 0,         /* id, text */
  NUBREL_ATSPI_CHANGE_DESCRIPTION = 1,  /* id, text */
  NUBREL_ATSPI_CHANGE_STATE = 2,        /* id, state, on */
  NUBREL_ATSPI_CHANGE_ACTIVATION = 3,   /* id, on */
  NUBREL_ATSPI_CHANGE_CHILDREN = 4,     /* id (the parent), child, index, on (added) */
  NUBREL_ATSPI_CHANGE_ANNOUNCEMENT = 5  /* id, text */
};

struct nubrel_atspi_change {
  uint32_t kind; /* enum nubrel_atspi_change_kind */
  uint32_t id;
  struct nubrel_atspi_text text;
  uint32_t state; /* one enum nubrel_atspi_state bit */
  int32_t on;
  uint32_t child;
  int32_t index;
};

struct nubrel_atspi_connection; /* the module's own */

/* The module's functions. None of them throws, waits for an answer or
 * keeps a pointer it was given beyond the call, except `tree`, which must
 * outlive the connection. */
struct nubrel_atspi_module {
  uint32_t size;    /* sizeof (struct nubrel_atspi_module) of the module */
  uint32_t version; /* NUBREL_ATSPI_ABI_VERSION, again */

  /* A new connection to no bus yet, or null (out of memory). */
  struct nubrel_atspi_connection* (*open)(const struct nubrel_atspi_tree* tree);
  /* Leaves the bus and frees everything of the connection. */
  void (*close)(struct nubrel_atspi_connection* c);

  /* Connects to the accessibility bus at `address`, leaving any earlier one. */
  int (*connect_to)(struct nubrel_atspi_connection* c, struct nubrel_atspi_text address);
  int (*disconnect)(struct nubrel_atspi_connection* c);
  /* 1 while a connection to the bus is open (embedded or on the way). */
  int (*attached)(const struct nubrel_atspi_connection* c);
  /* 1 once embedded in the registry: a reader may be listening. */
  int (*connected)(const struct nubrel_atspi_connection* c);
  int (*source)(struct nubrel_atspi_connection* c, struct nubrel_atspi_wait* out);
  /* Handles a bounded share of what has arrived; never blocks. */
  int (*dispatch)(struct nubrel_atspi_connection* c);

  /* A change, told while connected. */
  int (*changed)(struct nubrel_atspi_connection* c, const struct nubrel_atspi_change* change);
};

#ifdef __cplusplus
}
#endif

#endif
