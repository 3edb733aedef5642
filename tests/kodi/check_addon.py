"""The Kodi game add-on against what Kodi and its libretro wrapper read from it.

    check_addon.py ROOT VERSION KODI_ADDONS LIBRETRO_H INFO

ROOT holds the packages kodi-game-libretro-najcas and libretro-najcas unpacked together (as
installed); KODI_ADDONS is Kodi's own add-on folder (Debian's kodi-data), where the controllers'
layouts are; LIBRETRO_H the interface's header; INFO the core's information file. The core is
loaded (with ctypes, as a frontend loads it, no game) to learn the pad buttons and options it
declares, so the add-on's maps and settings are held to the core as it is, not to a copy of it.
Prints one line per check; exits 1 after listing every failure.
"""
import ctypes
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

ADDON = "game.libretro.najcas"
root, version, kodi_addons, libretro_h, info_path = sys.argv[1:6]
data_dir = os.path.join(root, "usr/share/kodi/addons", ADDON)
lib_dir = os.path.join(root, "usr/lib/x86_64-linux-gnu/kodi/addons", ADDON)
core_path = os.path.join(root, "usr/lib/x86_64-linux-gnu/libretro/najcas_libretro.so")
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)
    return ok


def parse(path):
    try:
        return ET.parse(path).getroot()
    except (OSError, ET.ParseError) as error:
        check(False, f"{os.path.relpath(path, root)} is well-formed XML: {error}")
        return None


def dotted(text):
    return tuple(int(part) for part in text.split("."))


# --- What the core declares, as a frontend sees it ---------------------------------------------
header = open(libretro_h, encoding="utf-8").read()


def constant(name):
    found = re.search(rf"#define\s+{name}\s+(\d+)", header)
    return int(found.group(1)) if found else None


def enum_names(prefix):
    return set(re.findall(rf"\b({prefix}\w+)\b", header))


class InputDescriptor(ctypes.Structure):
    _fields_ = [("port", ctypes.c_uint), ("device", ctypes.c_uint), ("index", ctypes.c_uint),
                ("id", ctypes.c_uint), ("description", ctypes.c_char_p)]


class Variable(ctypes.Structure):
    _fields_ = [("key", ctypes.c_char_p), ("value", ctypes.c_char_p)]


described = set()   # (device, index, id) of every input the core describes; no id for a stick
option_keys = []    # the key of every option it declares, whichever interface it uses
option_values = {}  # key: (its values, its default), from the lists that give them
ENV = ctypes.CFUNCTYPE(ctypes.c_bool, ctypes.c_uint, ctypes.c_void_p)
POINTER = ctypes.sizeof(ctypes.c_void_p)
VALUES = constant("RETRO_NUM_CORE_OPTION_VALUES_MAX")


def pointer_at(address, index=0):
    return ctypes.cast(address, ctypes.POINTER(ctypes.c_void_p))[index]


def definition_keys(definitions, members):
    # Each definition is `members` pointers, its values (a value and a label each) and its
    # default; the key comes first, and a null key ends the list.
    stride = (members + 2 * VALUES + 1) * POINTER
    at = definitions
    while at and pointer_at(at):
        key = ctypes.string_at(pointer_at(at)).decode()
        option_keys.append(key)
        values = []
        while len(values) < VALUES and pointer_at(at, members + 2 * len(values)):
            values.append(ctypes.string_at(pointer_at(at, members + 2 * len(values))).decode())
        default = pointer_at(at, members + 2 * VALUES)
        option_values[key] = (values, ctypes.string_at(default).decode() if default else None)
        at += stride


def environment(cmd, data):
    cmd &= 0xFFFF  # the experimental flag does not change what is asked
    if cmd == constant("RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS"):
        items = ctypes.cast(data, ctypes.POINTER(InputDescriptor))
        i = 0
        while items[i].description:
            # A stick is mapped whole, whichever of its axes the core names.
            analog = items[i].device == constant("RETRO_DEVICE_ANALOG")
            described.add((items[i].device, items[i].index, None if analog else items[i].id))
            i += 1
        return True
    if cmd == constant("RETRO_ENVIRONMENT_SET_VARIABLES"):
        items = ctypes.cast(data, ctypes.POINTER(Variable))
        i = 0
        while items[i].key:
            option_keys.append(items[i].key.decode())
            i += 1
        return True
    # The option lists: the English one of each (key, desc, info; v2 adds the categorised desc
    # and info and the category's key, and begins with the categories).
    if cmd == constant("RETRO_ENVIRONMENT_SET_CORE_OPTIONS"):
        definition_keys(data, 3)
        return True
    if cmd == constant("RETRO_ENVIRONMENT_SET_CORE_OPTIONS_INTL"):
        definition_keys(pointer_at(data), 3)
        return True
    if cmd == constant("RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2"):
        definition_keys(pointer_at(data, 1), 6)
        return True
    if cmd == constant("RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL"):
        definition_keys(pointer_at(pointer_at(data), 1), 6)
        return True
    if cmd == constant("RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION"):
        ctypes.cast(data, ctypes.POINTER(ctypes.c_uint))[0] = 2
        return True
    if cmd == constant("RETRO_ENVIRONMENT_SET_PIXEL_FORMAT"):
        return True
    return False


env_callback = ENV(environment)
VIDEO = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_size_t)
AUDIO = ctypes.CFUNCTYPE(ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t)
POLL = ctypes.CFUNCTYPE(None)
STATE = ctypes.CFUNCTYPE(ctypes.c_int16, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint)
callbacks = [VIDEO(lambda *a: None), AUDIO(lambda d, n: n), POLL(lambda: None),
             STATE(lambda *a: 0)]
core = None
if check(os.path.isfile(core_path), "the core is where libretro-najcas installs it"):
    core = ctypes.CDLL(core_path)
    core.retro_set_environment(env_callback)
    core.retro_set_video_refresh(callbacks[0])
    core.retro_set_audio_sample_batch(callbacks[1])
    core.retro_set_input_poll(callbacks[2])
    core.retro_set_input_state(callbacks[3])
    core.retro_init()
    core.retro_load_game.argtypes = [ctypes.c_void_p]
    core.retro_load_game.restype = ctypes.c_bool
    check(core.retro_load_game(None), "the core starts with no game, as Kodi starts it standalone")
    core.retro_unload_game()
    core.retro_deinit()

# --- addon.xml: what Kodi's add-on manager and game client read ---------------------------------
addon = parse(os.path.join(data_dir, "addon.xml"))
imports = {}
if addon is not None:
    check(addon.tag == "addon" and addon.get("id") == ADDON, f"addon.xml names the add-on {ADDON}")
    check(addon.get("version") == version, f"addon.xml's version is the package's ({version})")
    check(bool(addon.get("name")) and bool(addon.get("provider-name")),
          "addon.xml has a name and a provider")
    imports = {i.get("addon"): i.get("version") for i in addon.iter("import")}
    check("game.libretro" in imports, "it imports game.libretro, the wrapper that loads the core")
    client = [e for e in addon.findall("extension") if e.get("point") == "kodi.gameclient"]
    if check(len(client) == 1, "one kodi.gameclient extension"):
        client = client[0]
        library = client.get("library_linux", "")
        link = os.path.join(lib_dir, library)
        check(bool(library) and os.path.islink(link),
              f"library_linux ({library}) is a link in Kodi's add-on library folder")
        target = os.path.normpath(os.path.join(lib_dir, os.readlink(link))) if os.path.islink(link) else ""
        check(target == core_path, "the link resolves to the installed core "
              f"({os.path.relpath(target, root) if target else 'nothing'})")
        if os.path.isfile(target):
            check(open(target, "rb").read(4) == b"\x7fELF", "what it resolves to is a shared object")
        info = dict(re.findall(r'^(\w+)\s*=\s*"([^"]*)"', open(info_path, encoding="utf-8").read(), re.M))
        extensions = (client.findtext("extensions") or "").split("|")
        check(extensions == info["supported_extensions"].split("|"),
              f"its extensions ({'|'.join(extensions)}) are the core's supported extensions")
        flags = {name: (client.findtext(name) or "").strip() for name in
                 ("supports_vfs", "supports_standalone", "requires_opengl")}
        check(all(v in ("true", "false") for v in flags.values()),
              "supports_vfs, supports_standalone and requires_opengl are each true or false")
        check(flags["supports_standalone"] == info["supports_no_game"],
              "supports_standalone says what the core's supports_no_game says")
        check(flags["requires_opengl"] == "false" and info["hw_render"] == "false",
              "it needs no OpenGL, as the core draws in memory")
        # A game Kodi reads through its own file system is handed whole to a core that needs no
        # path; a core that needs one cannot take Kodi's file system.
        check(flags["supports_vfs"] == "true" or info["needs_fullpath"] == "true",
              "supports_vfs agrees with needs_fullpath")
    meta = [e for e in addon.findall("extension") if e.get("point") == "xbmc.addon.metadata"]
    if check(len(meta) == 1, "one xbmc.addon.metadata extension"):
        meta = meta[0]
        icon = meta.findtext("assets/icon") or ""
        icon_path = os.path.join(data_dir, icon)
        if check(bool(icon) and os.path.isfile(icon_path), f"its icon ({icon}) is there"):
            head = open(icon_path, "rb").read(24)
            size = struct.unpack(">II", head[16:24]) if head[:8] == b"\x89PNG\r\n\x1a\n" else None
            check(size == (256, 256), f"the icon is a 256x256 PNG ({size})")
        for lang in ("en_GB", "sl_SI"):
            for field in ("summary", "description"):
                check(bool(meta.findtext(f"{field}[@lang='{lang}']")), f"its {field} in {lang}")

# --- The controllers: addon.xml's imports, the topology and the button map agree with Kodi's own
# controller add-ons and with the core -----------------------------------------------------------


def layout_features(controller):
    layout = parse(os.path.join(kodi_addons, controller, "resources/layout.xml"))
    if layout is None:
        return set()
    return {e.get("name") for e in layout.iter() if e.tag != "category" and e.get("name")}


for controller, wanted in imports.items():
    if not controller.startswith("game.controller."):
        continue
    manifest = os.path.join(kodi_addons, controller, "addon.xml")
    if check(os.path.isfile(manifest), f"Kodi has the imported controller {controller}"):
        have = ET.parse(manifest).getroot().get("version")
        check(dotted(have) >= dotted(wanted), f"{controller} {have} is at least the {wanted} imported")

topology = parse(os.path.join(data_dir, "resources/topology.xml"))
accepted = set()
if topology is not None:
    check(topology.tag == "logicaltopology", "topology.xml is a logicaltopology")
    for port in topology.iter("port"):
        kind = port.get("type", "controller")
        check(kind in ("controller", "keyboard", "mouse"), f"a port of type {kind}")
        if kind == "controller":
            check(bool(port.get("id")), "each controller port has an id")
        accepted |= {a.get("controller") for a in port.findall("accepts")}
    check(accepted <= set(imports), "every controller a port accepts is imported by addon.xml")

buttonmap = parse(os.path.join(data_dir, "resources/buttonmap.xml"))
mapped_pad = set()
if buttonmap is not None:
    check(buttonmap.tag == "buttonmap" and buttonmap.get("version") == "2",
          "buttonmap.xml is a buttonmap of version 2")
    devices = {"RETRO_DEVICE_JOYPAD", "RETRO_DEVICE_ANALOG", "RETRO_DEVICE_KEYBOARD",
               "RETRO_DEVICE_MOUSE", "RETRO_DEVICE_LIGHTGUN", "RETRO_DEVICE_POINTER"}
    names = enum_names("RETROK_") | enum_names("RETRO_DEVICE_ID_") | enum_names("RETRO_DEVICE_INDEX_")
    mapped_controllers = set()
    for controller in buttonmap.findall("controller"):
        cid = controller.get("id")
        mapped_controllers.add(cid)
        check(controller.get("type") in devices, f"{cid}: its type {controller.get('type')}")
        check(cid in accepted, f"{cid} is on a port of the topology")
        known = layout_features(cid)
        features = controller.findall("feature")
        unknown = [f.get("name") for f in features if f.get("name") not in known]
        check(not unknown, f"{cid}: every feature is one of the controller's ({unknown or 'all'})")
        bad = [f.get("mapto") for f in features if f.get("mapto") not in names]
        check(not bad, f"{cid}: every mapto is a name of the interface ({bad or 'all'})")
        targets = [f.get("mapto") for f in features]
        check(len(targets) == len(set(targets)), f"{cid}: no two features map to the same input")
        if cid == "game.controller.keyboard":
            check(len(features) == len(known), f"{cid}: every key reaches the game ({len(features)} of {len(known)})")
        for f in features:
            mapto = f.get("mapto")
            if mapto.startswith("RETRO_DEVICE_ID_JOYPAD_"):
                mapped_pad.add((constant("RETRO_DEVICE_JOYPAD"), 0, constant(mapto)))
            elif mapto.startswith("RETRO_DEVICE_INDEX_ANALOG_"):
                mapped_pad.add((constant("RETRO_DEVICE_ANALOG"), constant(mapto), None))
    check(accepted <= mapped_controllers, "every controller of the topology has its map")
    if core is not None:
        check(mapped_pad == described, "the pad map holds exactly the inputs the core describes "
              f"(mapped, not described: {sorted(mapped_pad - described)}; "
              f"described, not mapped: {sorted(described - mapped_pad)})")

# --- settings.xml: one setting per core option, by its key ---------------------------------------
settings = parse(os.path.join(data_dir, "resources/settings.xml"))
if settings is not None and core is not None:
    ids = sorted(s.get("id") for s in settings.iter("setting"))
    check(ids == sorted(option_keys),
          f"settings.xml has a setting for each of the core's options, by its key ({ids} and {sorted(option_keys)})")
    for setting in settings.iter("setting"):
        key = setting.get("id")
        if key in option_values:
            values, default = option_values[key]
            given = (setting.get("values", "").split("|"), setting.get("default"))
            check(given == (values, default),
                  f"settings.xml: {key} offers the core's values and default ({given} and {(values, default)})")

# --- The strings -----------------------------------------------------------------------------------


def po_entries(path):
    text = open(path, encoding="utf-8").read()
    entries = {}
    for ctxt, msgid, msgstr in re.findall(
            r'msgctxt "((?:[^"\\]|\\.)*)"\nmsgid "((?:[^"\\]|\\.)*)"\nmsgstr "((?:[^"\\]|\\.)*)"', text):
        entries[ctxt] = (msgid, msgstr)
    return entries


labels = set()
if settings is not None:
    labels = {e.get("label") for e in settings.iter() if e.get("label")}
for lang, meta_lang in (("en_gb", "en_GB"), ("sl_si", "sl_SI")):
    path = os.path.join(data_dir, f"resources/language/resource.language.{lang}/strings.po")
    if not check(os.path.isfile(path), f"the strings in {lang}"):
        continue
    entries = po_entries(path)
    for label in labels:
        check(f"#{label}" in entries, f"{lang}: the settings' label #{label} is there")
    if addon is not None and meta:
        for ctxt, field in (("Addon Summary", "summary"), ("Addon Description", "description")):
            msgid, msgstr = entries.get(ctxt, ("", ""))
            check(msgid == meta.findtext(f"{field}[@lang='en_GB']"), f"{lang}: the {field} is addon.xml's")
            if lang != "en_gb":
                check(msgstr == meta.findtext(f"{field}[@lang='{meta_lang}']") and msgstr,
                      f"{lang}: its {field} is translated as in addon.xml")

if failures:
    print(f"{len(failures)} failed", file=sys.stderr)
    sys.exit(1)
