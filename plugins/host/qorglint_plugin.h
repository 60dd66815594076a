/*
 * The contract between the program and a plugin library, in C.
 *
 * A plugin is a shared object (".so") that exports ONE DATA SYMBOL named
 * "qorglint_plugin". That symbol IS the exports table below, not a pointer
 * to it:
 *
 *     QORGLINT_PLUGIN_EXPORT qorglint_plugin_exports qorglint_plugin = {
 *         my_init, my_start, my_shutdown, "file_transfer", 1,
 *         my_check_peer, my_connected, my_stop, my_receive, my_event,
 *     };
 *
 * (in C++ inside an extern "C" { ... } block, so that the name is not
 * mangled).
 *
 * Every entry of both tables is pointer-sized; every function uses the C
 * calling convention. The program loads the library with
 * dlopen(RTLD_NOW | RTLD_LOCAL), never changes the current directory for it
 * (find your own files through an $ORIGIN run path or dladdr), and never
 * unloads it while the program runs: threads of a plugin may outlive its
 * `stop` and `shutdown`.
 *
 * Order of calls: `init` (once, with the host table), the start-up events
 * "client", "top_hwnd", "debug-log", "window-status", then `start`, then
 * "handle_options" with phase "load" when the command line gave options.
 * Per session an instance is created (`check_peer(-1)`, "remote-version"),
 * `connected` reports the negotiation's outcome, `receive` brings the twin's
 * bytes and `stop` ends the instance. `shutdown` comes once, at the end.
 *
 * Texts are UTF-8 and zero-terminated. Window handles are 32-bit ids and
 * travel as int values.
 *
 * Commands (host_command) and events (`event`) are PACKETS: byte strings used
 * as stacks. The sender appends values and the receiver takes them from the
 * END, so values come out in the reverse order they were put in. A command
 * or event is: its arguments pushed in reverse order, then its name pushed
 * last, so that the receiver pops the name first, then the arguments in the
 * order the documentation lists them. The encodings (left = earlier bytes):
 *
 *   bool      one byte, 'T' (0x54) or 'F' (0x46)
 *   unsigned  the value's bytes little-endian, without high zero bytes
 *             (0 has none), then one count byte = the number of those bytes
 *   signed    the magnitude as above; the count byte has bit 7 set for a
 *             negative value (the most negative value has no encoding)
 *   string    the raw bytes, then the length encoded as unsigned
 *
 * Examples: uint 0 = 00; uint 300 = 2C 01 02; int -5 = 05 81;
 * string "ab" = 61 62 02 01. A whole event "remote-version" with version
 * "3.0" is: 33 2E 30 03 01 72 65 6D 6F 74 65 2D 76 65 72 73 69 6F 6E 0E 01.
 * "qorglint_packet.h" beside this header encodes and decodes packets in C++
 * without linking anything of the program.
 *
 * "load-plugin" and "skin-set-xform" carry addresses of the calling plugin's
 * memory: they travel as 64-bit unsigned values. For "load-plugin" the
 * module value is the library's own dlopen handle, which a plugin gets with
 * dladdr(&qorglint_plugin, &info) and dlopen(info.dli_fname,
 * RTLD_NOW | RTLD_NOLOAD) (the program's handle is returned; dlclose the
 * extra reference afterwards).
 */
#ifndef QORGLINT_PLUGIN_H
#define QORGLINT_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QORGLINT_PLUGIN_SYMBOL "qorglint_plugin"
#define QORGLINT_PLUGIN_EXPORT __attribute__((visibility("default")))

/* init's results. */
#define QORGLINT_INIT_FAILED 0
#define QORGLINT_INIT_DIRECT 1 /* `receive` is called on the thread that got the bytes */
#define QORGLINT_INIT_QUEUE 2  /* `receive` is called on a thread of the plugin's own */

/* The six functions the program gives a plugin. The table stays valid for
 * the life of the process; every function may be called from any thread and
 * catches every error of its own. After the program's plugin host has gone
 * (the program is ending) they do nothing and return 0. */
typedef struct qorglint_host_interface {
    /* Writes the log line "<" + source + "> " + text. */
    void (*host_log)(const char* source, const char* text);
    /* Adds a chat line: own != 0 shows it as typed by this side ("Client " or
     * "Desk " before it), own == 0 as a plain message. The first argument is
     * ignored. */
    void (*host_chat)(const void* ignored, const char* text, int own);
    /* Sends `length` bytes to the twin of plugin `name` on the other side, on
     * the plugin's channel, or on the program's request channel while it has
     * none and the session is connected; otherwise the bytes are dropped. */
    void (*host_send)(const char* name, const void* data, int length);
    /* Executes one command packet on behalf of plugin `name`; returns the
     * command's result (0 for unknown or malformed commands). */
    int (*host_command)(const char* name, const void* data, int length);
    /* Copies the current language's text of `key` with its terminator into
     * `buffer` when size > its length and returns length + 1; otherwise, and
     * on any failure, returns -1. buffer[0] is set to 0 first; nothing is
     * written when size <= 0. */
    int (*host_translate)(const char* key, char* buffer, int size);
    /* The command-line argument after the one equal to `key` (returns 1),
     * else the value of `key` in the program's configuration section (returns
     * the number of bytes copied). Copies at most size - 1 bytes and a
     * terminator; nothing is written when size <= 0. */
    int (*host_get_config)(const char* key, char* buffer, int size);
} qorglint_host_interface;

/* The table a plugin exports as "qorglint_plugin", in this slot order. */
typedef struct qorglint_plugin_exports {
    /* Once, after loading; returns a QORGLINT_INIT_ value. */
    int (*init)(const qorglint_host_interface* host);
    /* Once, after the four start-up events. */
    void (*start)(void);
    /* Once, before the program lets the plugin go. */
    void (*shutdown)(void);
    /* The plugin's name ("desktop", "file_transfer", ...): it names the
     * instance, its button and its channel. */
    const char* name;
    /* The plugin's protocol number, sent to the other side in the
     * negotiation. Data, not a function. */
    intptr_t proto_version;
    /* Non-zero when this plugin works with a twin of `peer_version`; called
     * with -1 when an instance is created. */
    int (*check_peer)(int peer_version);
    /* The negotiation for this instance finished: 1 a channel was assigned,
     * 0 none was, -1 the peer is a legacy program. */
    void (*connected)(int how);
    /* A connected instance is taken down. */
    void (*stop)(void);
    /* Bytes the twin on the other side sent. */
    void (*receive)(const char* data, int length);
    /* A host event packet; the result matters only for "plugin-command". */
    int (*event)(const char* data, int length);
} qorglint_plugin_exports;

#if defined(__cplusplus)
static_assert(sizeof(qorglint_plugin_exports) == 10 * sizeof(void*),
              "the exports table holds ten pointer-sized entries");
static_assert(sizeof(qorglint_host_interface) == 6 * sizeof(void*),
              "the host table holds six pointer-sized entries");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(qorglint_plugin_exports) == 10 * sizeof(void*),
               "the exports table holds ten pointer-sized entries");
_Static_assert(sizeof(qorglint_host_interface) == 6 * sizeof(void*),
               "the host table holds six pointer-sized entries");
#endif

#ifdef __cplusplus
}
#endif

#endif /* QORGLINT_PLUGIN_H */
