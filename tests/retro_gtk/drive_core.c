// The core as GNOME's frontend library plays it: a small frontend of the test's own on retro-gtk.
// It finds the core by its descriptor as GNOME Games does (the folders of LIBRETRO_PLUGIN_PATH,
// a descriptor that says it is a game, the module it names beside it), boots it, and then does
// what the commands after the options say, in order:
//
//   drive_core [--content FILE] COMMAND...
//     frames N          run N frames (fewer when the core stops: it says in which frame)
//     shot FILE         write the last picture the core gave as a PNG
//     key down|up NAME  a key on the keyboard widget (a GDK key name: space, Left, Escape)
//     pad down|up NAME  a RetroPad button (b a y x l r start select up down left right)
//     save-state FILE   load-state FILE
//     save-ram FILE     load-ram FILE
//     options           print the core's option keys, one a line
//
// It prints what it found ("descriptor", "name", "module"), and exits 1 with a line on stderr at
// the first thing that fails, a command after the core has stopped included.
// retro-gtk asks its users to say they know its interface may change between versions.
#define RETRO_GTK_USE_UNSTABLE_API
#include <errno.h>
#include <retro-gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

static void Die(const char* what, const char* detail) {
    fprintf(stderr, "drive_core: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    exit(1);
}

static void Failed(const char* what, GError* error) {
    Die(what, error ? error->message : NULL);
}

enum { kPadButtons = RETRO_JOYPAD_ID_R3 + 1 };

// A RetroPad whose buttons the commands hold down and let go.
#define TEST_TYPE_PAD (test_pad_get_type())
G_DECLARE_FINAL_TYPE(TestPad, test_pad, TEST, PAD, GObject)
struct _TestPad {
    GObject parent_instance;
    gboolean held[kPadButtons];
};

static gint16 test_pad_get_input_state(RetroController* base, RetroInput* input) {
    TestPad* self = TEST_PAD(base);
    RetroJoypadId id;
    if (retro_input_get_controller_type(input) != RETRO_CONTROLLER_TYPE_JOYPAD) return 0;
    if (!retro_input_get_joypad(input, &id) || (int)id >= (int)kPadButtons) return 0;
    return self->held[id] ? 1 : 0;
}

static RetroControllerType test_pad_get_controller_type(RetroController* base) {
    (void)base;
    return RETRO_CONTROLLER_TYPE_JOYPAD;
}

static guint64 test_pad_get_capabilities(RetroController* base) {
    (void)base;
    return 1 << RETRO_CONTROLLER_TYPE_JOYPAD;
}

static gboolean test_pad_get_supports_rumble(RetroController* base) {
    (void)base;
    return FALSE;
}

static void test_pad_set_rumble_state(RetroController* base, RetroRumbleEffect effect,
                                      guint16 strength) {
    (void)base;
    (void)effect;
    (void)strength;
}

static void test_pad_controller_init(RetroControllerInterface* iface) {
    iface->get_input_state = test_pad_get_input_state;
    iface->get_controller_type = test_pad_get_controller_type;
    iface->get_capabilities = test_pad_get_capabilities;
    iface->get_supports_rumble = test_pad_get_supports_rumble;
    iface->set_rumble_state = test_pad_set_rumble_state;
}

G_DEFINE_TYPE_WITH_CODE(TestPad, test_pad, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(RETRO_TYPE_CONTROLLER, test_pad_controller_init))

static void test_pad_class_init(TestPadClass* klass) {
    (void)klass;
}
static void test_pad_init(TestPad* self) {
    memset(self->held, 0, sizeof self->held);
}

static const struct {
    const char* name;
    RetroJoypadId id;
} kButtons[] = {
    {"b", RETRO_JOYPAD_ID_B},           {"y", RETRO_JOYPAD_ID_Y},
    {"select", RETRO_JOYPAD_ID_SELECT}, {"start", RETRO_JOYPAD_ID_START},
    {"up", RETRO_JOYPAD_ID_UP},         {"down", RETRO_JOYPAD_ID_DOWN},
    {"left", RETRO_JOYPAD_ID_LEFT},     {"right", RETRO_JOYPAD_ID_RIGHT},
    {"a", RETRO_JOYPAD_ID_A},           {"x", RETRO_JOYPAD_ID_X},
    {"l", RETRO_JOYPAD_ID_L},           {"r", RETRO_JOYPAD_ID_R},
};

// The last picture, copied out of the signal (its pixels are the core's only during it).
static GdkPixbuf* picture = NULL;
static const char* stopped = NULL;
static long frame = 0;

static void OnVideo(RetroCore* core, RetroPixdata* pixdata, gpointer data) {
    (void)core;
    (void)data;
    g_clear_object(&picture);
    picture = retro_pixdata_to_pixbuf(pixdata);
}

// The core's process ends when the program does, and then retro-gtk may say it has shut down or
// only that the connection to it is closed, in either order; a crash closes it too. Which it was
// the trace tells: a program that ended wrote its end there.
static void Stopped(const char* why) {
    if (!stopped) {
        stopped = g_strdup(why);
        printf("stopped in frame %ld: %s\n", frame + 1, why);
    }
}

static void OnShutdown(RetroCore* core, gpointer data) {
    (void)core;
    (void)data;
    Stopped("shut down");
}

static void OnCrash(RetroCore* core, const char* message, gpointer data) {
    (void)core;
    (void)data;
    Stopped(message);
}

// The descriptor of a game whose module is najcas_libretro.so, as GNOME Games lists games.
static RetroCoreDescriptor* FindDescriptor(void) {
    g_autoptr(RetroModuleQuery) query = retro_module_query_new(FALSE);
    g_autoptr(RetroModuleIterator) it = retro_module_query_iterator(query);
    while (retro_module_iterator_next(it)) {
        RetroCoreDescriptor* descriptor = retro_module_iterator_get(it);
        GError* error = NULL;
        g_autofree char* module = retro_core_descriptor_get_module(descriptor, &error);
        if (error) {
            g_clear_error(&error);
            continue;
        }
        if (g_strcmp0(module, "najcas_libretro.so") == 0) return g_object_ref(descriptor);
    }
    return NULL;
}

static void Key(GtkWidget* widget, gboolean down, const char* name) {
    const guint keyval = gdk_keyval_from_name(name);
    if (keyval == GDK_KEY_VoidSymbol) Die("no such key name", NULL);
    GdkEvent* event = gdk_event_new(down ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
    event->key.window = g_object_ref(gtk_widget_get_window(widget));
    event->key.keyval = keyval;
    event->key.time = GDK_CURRENT_TIME;
    GdkKeymapKey* keys = NULL;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          keyval, &keys, &count) &&
        count > 0) {
        event->key.hardware_keycode = (guint16)keys[0].keycode;
    }
    g_free(keys);
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
    gboolean handled = FALSE;
    g_signal_emit_by_name(widget, down ? "key-press-event" : "key-release-event", event, &handled);
    gdk_event_free(event);
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    int at = 1;
    const char* content = NULL;
    if (at + 1 < argc && strcmp(argv[at], "--content") == 0) {
        content = argv[at + 1];
        at += 2;
    }

    RetroCoreDescriptor* descriptor = FindDescriptor();
    if (!descriptor) Die("no descriptor names najcas_libretro.so in LIBRETRO_PLUGIN_PATH", NULL);
    GError* error = NULL;
    if (!retro_core_descriptor_get_is_game(descriptor, &error)) Failed("not a game", error);
    g_autofree char* name = retro_core_descriptor_get_name(descriptor, &error);
    if (error) Failed("no name", error);
    g_autoptr(GFile) module = retro_core_descriptor_get_module_file(descriptor, &error);
    if (!module) Failed("its module is not beside it", error);
    g_autofree char* id = retro_core_descriptor_get_id(descriptor);
    g_autofree char* path = g_file_get_path(module);
    printf("descriptor %s\nname %s\nmodule %s\n", id, name, path);
    fflush(stdout);

    RetroCore* core = retro_core_new(path);
    g_autofree char* here = g_get_current_dir();
    retro_core_set_system_directory(core, here);
    retro_core_set_save_directory(core, here);
    g_signal_connect(core, "video-output", G_CALLBACK(OnVideo), NULL);
    g_signal_connect(core, "crashed", G_CALLBACK(OnCrash), NULL);
    g_signal_connect(core, "shutdown", G_CALLBACK(OnShutdown), NULL);
    if (content) {
        g_autoptr(GFile) file = g_file_new_for_commandline_arg(content);
        g_autofree char* uri = g_file_get_uri(file);
        const char* uris[] = {uri, NULL};
        retro_core_set_medias(core, uris);
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_realize(window);
    retro_core_set_keyboard(core, window);
    TestPad* pad = g_object_new(TEST_TYPE_PAD, NULL);
    retro_core_set_controller(core, 0, RETRO_CONTROLLER(pad));
    retro_core_boot(core, &error);
    if (error) Failed("the core did not boot", error);

    for (; at < argc; at++) {
        const char* command = argv[at];
        const char* arg = at + 1 < argc ? argv[at + 1] : NULL;
        if (stopped) Die("the core has stopped before", command);
        if (!arg && strcmp(command, "options") != 0) Die("a command lacks its argument", command);
        if (strcmp(command, "frames") == 0) {
            const long frames = strtol(arg, NULL, 10);
            for (long i = 0; i < frames && !stopped; i++) {
                retro_core_iteration(core);
                frame++;
                while (g_main_context_iteration(NULL, FALSE)) {
                }
            }
            at++;
        } else if (strcmp(command, "shot") == 0) {
            if (!picture) Die("no picture yet", NULL);
            if (!gdk_pixbuf_save(picture, arg, "png", &error, NULL)) Failed("shot", error);
            at++;
        } else if (strcmp(command, "key") == 0 || strcmp(command, "pad") == 0) {
            if (at + 2 >= argc) Die("a command lacks its argument", command);
            const gboolean down = strcmp(arg, "down") == 0;
            const char* which = argv[at + 2];
            if (command[0] == 'k') {
                Key(window, down, which);
            } else {
                size_t i = 0;
                while (i < G_N_ELEMENTS(kButtons) && strcmp(kButtons[i].name, which) != 0) i++;
                if (i == G_N_ELEMENTS(kButtons)) Die("no such button", NULL);
                pad->held[kButtons[i].id] = down;
                retro_controller_emit_state_changed(RETRO_CONTROLLER(pad));
            }
            at += 2;
        } else if (strcmp(command, "save-state") == 0) {
            if (!retro_core_get_can_access_state(core)) Die("the state cannot be taken", NULL);
            retro_core_save_state(core, arg, &error);
            if (error) Failed("save-state", error);
            at++;
        } else if (strcmp(command, "load-state") == 0) {
            retro_core_load_state(core, arg, &error);
            if (error) Failed("load-state", error);
            at++;
        } else if (strcmp(command, "save-ram") == 0) {
            retro_core_save_memory(core, RETRO_MEMORY_TYPE_SAVE_RAM, arg, &error);
            if (error) Failed("save-ram", error);
            at++;
        } else if (strcmp(command, "load-ram") == 0) {
            retro_core_load_memory(core, RETRO_MEMORY_TYPE_SAVE_RAM, arg, &error);
            if (error) Failed("load-ram", error);
            at++;
        } else if (strcmp(command, "options") == 0) {
            g_autoptr(RetroOptionIterator) options = retro_core_iterate_options(core);
            guint* key = NULL;
            RetroOption* option = NULL;
            while (retro_option_iterator_next(options, &key, &option)) {
                printf("option %s\n", retro_option_get_key(option));
            }
        } else {
            Die("no such command", command);
        }
    }
    fflush(stdout);
    retro_core_set_keyboard(core, NULL);
    g_object_unref(core);
    g_object_unref(pad);
    g_object_unref(descriptor);
    // The core runs in a process of retro-gtk's, which unloads it (and so finishes the trace) once
    // the connection to it closes. A frontend that ended first would leave that process writing
    // to a closed connection, which ends it before the core is unloaded: wait for it.
    while (waitpid(-1, NULL, 0) > 0 || errno == EINTR) {
    }
    return 0;
}
