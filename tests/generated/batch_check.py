"""The invariants of what a played batch script leaves behind, checked against a model of the
plug-in that follows the script's events and the boxes that the transcript shows. The model is
the checker's own reading, kept apart from the plug-in's code: it shares no code with it, and
the bytes of the index lines come from index_lines.py.

The model predicts the whole batch folder: every single-page copy (the side's source byte for
byte), every document (its pages in order, each equal to its side's page), INDEX.DAT and
IMAGES.DAT line for line, LastImage in the settings file, the export application's argument,
and which boxes each event may and must show.

Its rules from the format's own rules: the events' results and states; the numbering modes and
LastImage; the batch folder "%s\\%s", the existence check, the one-level folder creation and
the index files made in it; the copy that never overwrites, the page begun by
StartMultiTiff ("Saving of multi-TIFF Failed") or added by AppendMultiTiff ("Creation of
multi-TIFF Failed"), the line and the number of a stored side; the export argument
"PLOXA,%s,%d" and "Error CreateProcessEx"; the batch-name check's existence test; the
setup dialog's reload of the options when it opens; AppClose does nothing.

The project's own choices, as docs/install.md gives them: a batch name that Windows would change
(a blank or dot at the end, a character it refuses, a device name, in any of its folder names)
is refused with "%s : Create folder failed" before anything is made, at StartBtc and in the
batch-name check; a host text over 259 characters, a batch folder over 255, or an index file
path in it over 259, refuses StartBtc with "%s\\%s : Create folder failed" (the two texts as
given) and the batch-name check with "%s\\%s : Batch folder path too long" (folder over 255);
an overlong settings path is kept as none; an image name over 259 characters shows the copy
message with the name it would have had and stores nothing; an INDEX.DAT or IMAGES.DAT line
that cannot be written whole leaves nothing; the component's refusals (docs/component.md: the
page kinds it cannot copy, and a later page of the other byte order whose compressed samples
are wider than 8 bits).

Where the plug-in may choose, each choice is a reading (variant) of the model, and the batch
passes when one reading explains all of it:

- "kept": a side whose copy failed keeps its IMAGES.DAT line and its number; the document is
  begun by the side whose number is the document's first;
- "skip": as "kept", but a side whose source cannot be read ends as a component failure does
  (no line, no number);
- "begun": as "kept", but the document is begun by its first side that adds a page.

and in each, a side whose copy failed adds its page from its source when that can be read
("source"), or adds no page ("none"). In every variant a side whose copy failed and whose source
is a document file of its batch (its own or an earlier one) ends as a component failure does;
with "source", one whose source is a document of another batch takes that document's first page
(ends_after_failed_copy and batch_page hold these two rules).

Within a reading, a component box of a duplex sheet's first side may be that side's or the next
one's; every such choice is searched, a plan of choices pruned only where its first problem
came at an event before the choice was made.

check(script_text, transcript, env) returns a list of problems (empty when the batch holds);
notes about the batch follow its problems, so that a failure is named by its first problem.
"""
import configparser
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "corpus"))
sys.path.insert(0, HERE)
from check_corpus import Reader, compare  # noqa: E402  the test's own TIFF reader
import messages  # noqa: E402
from script_words import words, keys, transcript_blocks  # noqa: E402
from index_lines import MASK, INDEX_LINE_LIMIT, image_line, index_line  # noqa: E402

VARIANTS = [("kept", "source"), ("skip", "source"), ("begun", "source"), ("kept", "none"), ("begun", "none")]
GOOD = "good"        # a page the component takes
MAYBE = "maybe"      # taken or refused, by the document's byte order
BAD = "bad"          # not a page the component can copy
ANY = "any"          # content not known to the model (a batch file used as a source)
REFUSED = {"le_lzw_no_counts.tif"}
BY_ORDER = {"le_deflate_pred2_gray16.tif", "be_deflate_pred2_gray16.tif", "le_deflate_pred3_float32.tif"}
PATH_TEXT = 259      # characters of a path in its 260 bytes
FOLDER_MOST = 255    # a batch folder that its listing pattern "%s\\*.*" still fits
DEVICES = re.compile(r"^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\..*)?$", re.I)


class Env:
    """Where the run's placeholders point: `values` in the plug-in's (Windows) form, and the
    faults that the runner set up."""

    def __init__(self, values, mode, faults):
        self.values = dict(values)
        self.mode = mode
        self.unreadable = set()
        self.sources = {}          # runner-made file -> the file it copies
        self.readonly = set()
        self.disk_full = False
        for fault in faults:
            w = fault.split()
            if w[0] in ("unreadable", "readonly"):
                (self.unreadable if w[0] == "unreadable" else self.readonly).add(w[1])
                self.sources[w[1]] = w[2]
            elif w[0] == "disk-full":
                self.disk_full = True

    def expand(self, text):
        for _ in range(3):
            text = re.sub(r"\$\{([A-Z0-9_]+)\}", lambda m: self.values.get(m.group(1), m.group(0)), text)
        return text

    def unix(self, path):
        path = self.expand(path)
        if not path:
            return ""
        path = os.path.normpath(path.replace("\\", "/"))
        if self.mode == "wine":
            # Wine names a file by the system code page's characters, in UTF-8; natively the
            # bytes of the name are the file's name.
            return path[2:].encode("latin-1").decode("cp1252", errors="replace") if re.match(r"^[A-Za-z]:", path) else \
                path.encode("latin-1").decode("cp1252", errors="replace")
        return os.fsdecode(path.encode("latin-1"))

    def placeholders(self, text):
        for name, value in sorted(self.values.items(), key=lambda kv: -len(kv[1])):
            if value:
                text = text.replace(value, "${%s}" % name)
        return text


class Batch:
    def __init__(self, folder, docs_on, images_on, settings):
        self.folder = folder            # placeholder form
        self.docs_on, self.images_on = docs_on, images_on
        self.settings = settings
        self.files = {}                 # name -> ("copy", bytes or None) | ("doc", n, [page...])
        self.index = []                 # expected INDEX.DAT lines (bytes)
        self.images = []                # (pattern, side number) of expected IMAGES.DAT lines
        self.created = True
        self.live = True                # not removed by AbortBtc


def doc_order(entry):
    """The byte order ("II" or "MM") of a document, by its first page; None where not known."""
    data = entry[2][0][0] if entry[2] else None
    return data[:2] if data and data[:2] in (b"II", b"MM") else None


class Side:
    """What one side of a sheet names, and where it goes."""

    def __init__(self, model, b, kv, s, number):
        self.number = number
        self.src = kv.get("image%d" % s, "")
        self.text = kv.get("text%d" % s, "")
        self.value_a = int(kv.get("valueA", "0"), 0) & MASK
        self.value_b = int(kv.get("valueB", "0"), 0) & MASK
        self.name = "%08d.TIF" % model.number
        self.dest = "%s\\%s" % (b.folder, self.name)
        self.doc_name = "%08d.TIF" % model.doc
        self.kind, self.data = model.source(self.src)
        self.too_long = len(model.env.expand(self.dest)) > PATH_TEXT
        self.where = model.where


class Model:
    def __init__(self, env, variant, read, plan=()):
        self.env, self.read = env, read
        self.plan, self.taken = list(plan), []
        self.chosen_at = []             # the event of each choice taken
        self.event_no = 0               # the event being played; past the last one at the end
        self.where = ""
        self.first_problem = None       # the event of the first problem
        self.notes = []
        self.variant, self.page_from = variant
        self.problems = []
        self.options = (0, 0, 0, 0)     # docIndex, imgIndex, resetType, nextImageNumber
        self.settings_path = ""
        self.state = "idle"
        self.batch = None               # the batch of the last StartBtc that made a folder
        self.batches = []
        self.folder_owner = {}          # unix folder -> Batch
        self.export_number = 0
        self.index_path = ""            # as the last StartBtc that formed it left it
        self.index_formed = False
        self.number = 0
        self.doc = 0
        self.doc_first = 0
        self.written = {}               # script-written files: unix path -> bytes
        self.folders = set()            # script-made folders
        self.settings_cmd = ""
        self.environment = {}
        self.exports = []               # expected export-check arguments (None: any path)
        self.ini = {}                   # unix path -> {section: {key: value}}
        self.ini_made = set()           # settings files that the plug-in wrote
        self.answers = []               # box answers queued and not yet taken
        self.held = set()               # files that another program holds open, unshared
        self.last_answers = []          # the answers that the event's boxes took

    def choose(self):
        """One choice where the boxes can be read two ways: False the first time round."""
        k = len(self.taken)
        self.taken.append(self.plan[k] if k < len(self.plan) else False)
        self.chosen_at.append(self.event_no)
        return self.taken[-1]

    def fail(self, where, text):
        if self.first_problem is None:
            self.first_problem = self.event_no
        self.problems.append("%s: %s" % (where, text))

    # --- settings ------------------------------------------------------------------------
    def ini_of(self, path):
        u = self.env.unix(path)
        if u not in self.ini:
            if u in self.written:
                parser = configparser.RawConfigParser(strict=False, delimiters=("=",))
                parser.optionxform = str
                try:
                    parser.read_string(self.written[u].decode("latin-1"))
                    self.ini[u] = {s: dict(parser.items(s)) for s in parser.sections()}
                except configparser.Error:
                    self.ini[u] = {}
            else:
                self.ini[u] = {}
        return self.ini[u]

    def write_setting(self, path, section, key, value):
        """A profile write: it makes the file when it is missing, and does nothing (unnoticed)
        where no file can be written: no path, no folder for it, or a folder of that name."""
        u = self.env.unix(path)
        if not path or not self.folder_exists(os.path.dirname(u)) or self.folder_exists(u):
            return
        self.ini_of(path).setdefault(section, {})[key] = value
        self.ini_made.add(u)

    def setting(self, path, section, key):
        value = self.ini_of(path).get(section, {}).get(key)
        if value is None:
            return ""
        return value[1:-1] if len(value) >= 2 and value[0] == "<" and value[-1] == ">" else value

    def setting_int(self, path, key, default):
        text = self.setting(path, "OutputSPTIF", key)
        if text == "":
            return default
        m = re.match(r"^<?\s*([+-]?\d*)", text)
        try:
            return int(m.group(1)) if m and m.group(1) not in ("", "+", "-") else 0
        except ValueError:
            return 0

    def appopen(self, p):
        last = self.setting_int(p, "LastImage", 0)
        self.options = (self.setting_int(p, "DocIndex", 1), self.setting_int(p, "ImgIndex", 1),
                        self.setting_int(p, "ResetType", 1), (last + 1) & MASK)

    # --- sources -------------------------------------------------------------------------
    def source(self, path):
        """(kind, bytes or None) of a side's source as it stands now."""
        u = self.env.unix(path)
        for batch in self.batches:
            if batch.live and os.path.dirname(u) == self.env.unix(batch.folder):
                entry = batch.files.get(os.path.basename(u))
                if entry is None:
                    return None, None
                if entry[0] == "copy" and entry[1] is not None:
                    return entry[2], entry[1]
                return ANY, None
        if path in self.env.unreadable or u in self.held:
            return None, None
        if path in self.env.sources:
            data = self.read(self.env.unix(self.env.sources[path]))
            return GOOD, data
        if u in self.written:
            data = self.written[u]
            return (GOOD if data[:4] in (b"II*\0", b"MM\0*") and len(data) > 8 else BAD), data
        data = self.read(u)
        if data is None:
            return None, None
        name = os.path.basename(u)
        kind = BAD if name in REFUSED else MAYBE if name in BY_ORDER else GOOD
        return kind, data

    # --- events --------------------------------------------------------------------------
    def play(self, ws, boxes, result, where, lists=()):
        cmd = ws[0]
        kv, _ = keys(ws[1:])
        if cmd == "mkdir":
            u = self.env.unix(ws[1])
            while u.startswith(self.env.unix("${ROOT}")) and u not in self.folders:
                self.folders.add(u)
                u = os.path.dirname(u)
        elif cmd == "write":
            self.written[self.env.unix(ws[1])] = self.env.expand(ws[2]).encode("latin-1")
            self.ini.pop(self.env.unix(ws[1]), None)
        elif cmd == "settings":
            self.settings_cmd = ws[1]
        elif cmd == "env":
            self.environment[ws[1]] = ws[2] if len(ws) > 2 else None
        elif cmd == "fit":
            prefix = self.env.expand(ws[3])
            self.env.values[ws[1]] = "x" * (int(ws[2]) - len(prefix))
        elif cmd == "hold":
            self.held.add(self.env.unix(ws[1]))
        elif cmd == "release":
            self.held.discard(self.env.unix(ws[1]))
        elif cmd == "answer":
            self.answers += [ws[1]] * (int(ws[2]) if len(ws) > 2 else 1)
        elif cmd == "appopen":
            self.appopen(kv.get("settings", self.settings_cmd))
        elif cmd == "appsetup":
            # The dialog, cancelled at once, has reloaded the options from its settings file.
            self.appopen(kv.get("settings", self.settings_cmd))
            self.result(where, result, 2)
        elif cmd == "btcvalidate":
            self.btcvalidate(kv, where, boxes, result)
            return
        elif cmd == "display":
            self.display(kv, where, boxes, list(lists))
            return
        elif cmd == "process":
            self.event(ws[1], ws[2:], boxes, result, where)
            return
        if boxes:
            self.fail(where, "boxes where the host's own command shows none: %s" % boxes)

    def host_ended(self, code, last):
        """The end of one host run: its exit status, and, with another run to come, a plug-in
        loaded anew (options and batch all zero) over the same files."""
        want = "3" if self.answers else "0"
        if code != want:
            self.fail(self.where, "the host did not play the script to its end with exit %s: exit %s" % (want, code))
        if last:
            return
        self.answers = []
        self.held = set()
        self.environment = {}
        self.settings_cmd = ""
        self.options = (0, 0, 0, 0)
        self.reset_batch()
        self.batch = None
        self.index_path, self.index_formed = "", False
        self.number = self.doc_first = 0

    def answered(self, where, answer):
        """A box took the next queued answer, or OK when none is queued."""
        want = self.answers.pop(0) if self.answers else "ok"
        if answer != want:
            self.fail(where, "a box answered %s, where the script queued %s" % (answer, want))

    def event(self, name, args, boxes, result, where):
        kv, entries = keys(args)
        invalid = "sig" in kv or kv.get("version") not in (None, "1")
        label = {"startbtc": "StartBtc", "startdoc": "StartDoc", "xferimg": "XferImg", "enddoc": "EndDoc",
                 "endbtc": "EndBtc"}.get(name)
        if name == "startbtc":
            self.reset_batch()
        if label and invalid:
            self.expect(where, boxes, ["Invalid struture (OBAP, %s)" % label])
            self.result(where, result, 0)
            return
        if name == "abort":
            self.abort(where, boxes)
            self.result(where, result, 1)
        elif name == "startbtc":
            self.startbtc(kv, where, boxes, result)
        elif name == "startdoc":
            if self.state == "open":
                self.doc_first = self.number
                self.doc = (self.doc + 1) & MASK
            self.expect(where, boxes, [])
            self.result(where, result, 1)
        elif name == "xferimg":
            if self.state != "open":
                self.expect(where, boxes, [])
                self.result(where, result, 0)
            else:
                self.xferimg(kv, where, boxes, result)
        elif name == "enddoc":
            if self.state != "open":
                self.expect(where, boxes, [])
                self.result(where, result, 0)
            else:
                self.enddoc(entries, where, boxes)
                self.result(where, result, 1)
        elif name == "endbtc":
            self.endbtc(where, boxes, result)
        else:
            self.expect(where, boxes, [])
            self.result(where, result, 0)

    def result(self, where, result, expected):
        if result != "%d" % expected:
            self.fail(where, "result %s, expected %d" % (result, expected))

    def expect(self, where, boxes, texts, allowed=()):
        """The boxes must be exactly `texts` (patterns), with any of `allowed` among them."""
        got = [t for _, t in boxes]
        rest = list(got)
        for pattern in texts:
            for i, t in enumerate(rest):
                if re.fullmatch(pattern if pattern.startswith("^") else re.escape(pattern), t, re.S):
                    del rest[i]
                    break
            else:
                self.fail(where, "no box %r (boxes: %r)" % (pattern, got))
        for t in rest:
            if not any(re.fullmatch(p, t, re.S) for p in allowed):
                self.fail(where, "unexpected box %r" % t)

    def reset_batch(self):
        self.state = "idle"
        self.settings_path = ""
        self.export_number = 0
        self.doc = 0
        self.batch_made = None

    def abort(self, where, boxes):
        b = getattr(self, "batch_made", None)
        want = []
        if b is not None and b.created and b.live and b.folder.split("\\")[-1] and not b.folder.startswith("\\"):
            if self.env.unix(b.folder) in self.held:
                want = self.held_folder_boxes(where, b, boxes)
            else:
                b.live = False
                gone = self.env.unix(b.folder)
                self.folder_owner.pop(gone, None)
                self.folders = {f for f in self.folders if f != gone and not f.startswith(gone + "/")}
        self.expect(where, boxes, want)
        self.batch_made = None
        self.state = "aborted"

    def held_folder_boxes(self, where, b, boxes):
        """A batch folder that another program holds open without sharing can be neither listed
        nor removed: "Cannot remove directory" (caption the folder) again after each Retry, and
        after the first other answer none more; the folder keeps all it holds."""
        answers = self.last_answers
        retries = 0
        while retries < len(answers) and answers[retries] == "retry":
            retries += 1
        for caption, _ in boxes:
            if caption != b.folder:
                self.fail(where, "a box captioned %r, where the held folder is %s" % (caption, b.folder))
        return ["Cannot remove directory"] * (retries + 1)

    # --- the batch folder ----------------------------------------------------------------
    def folder_exists(self, real):
        """Whether a folder is there now, as far as the script and the batches made it."""
        if real in self.folders or real in self.folder_owner or real == self.env.unix("${ROOT}"):
            return True
        return any(f.startswith(real + "/") for f in list(self.folders) + list(self.folder_owner))

    def name_refused(self, name):
        """A batch name that Windows would change or refuse: a blank or dot at the end of one of
        its folder names, a character it refuses, a device name."""
        if re.search(r'[<>:"|?*\x00-\x1f]', name):
            return True
        parts = re.split(r"[\\/]", name)
        return any(p and (p[-1] in " ." or DEVICES.match(p)) for p in parts) or (name != "" and name[-1] in " .")

    def start_refusal(self, root, name, settings, folder, docs_on, images_on):
        """The box of a StartBtc that must be refused, or None when the folder is to be made
        (but for a full disk)."""
        n = len(self.env.expand(folder))
        if any(len(self.env.expand(t)) > PATH_TEXT for t in (root, name, settings)) or n > FOLDER_MOST or \
                (docs_on and n + 1 + len("INDEX.DAT") > PATH_TEXT) or (images_on and n + 1 + len("IMAGES.DAT") > PATH_TEXT):
            return "%s\\%s : Create folder failed" % (root, name)
        if self.name_refused(name):
            return "%s : Create folder failed" % folder
        real = self.env.unix(folder)
        if self.folder_exists(real):
            return "%s : Batch already exists" % folder
        if not self.folder_exists(os.path.dirname(real)):
            return "%s : Create folder failed" % folder
        return None

    def startbtc(self, kv, where, boxes, result):
        root = kv.get("root", "")
        name = kv.get("batch", "")
        settings = kv.get("settings", self.settings_cmd)
        self.settings_path = settings if len(self.env.expand(settings)) <= PATH_TEXT else ""
        try:
            self.export_number = int(kv.get("export", "0"), 0)
        except ValueError:
            self.export_number = 0
        docs_on, images_on, reset, nxt = self.options
        self.number = 0 if reset == 0 else 1 if reset == 1 else nxt
        # The folder is formed with backslashes whichever separator the name used.
        folder = "%s\\%s" % (root, name.replace("/", "\\"))
        real = self.env.unix(folder)
        texts = [t for _, t in boxes]
        self.index_formed = False
        refusal = self.start_refusal(root, name, settings, folder, docs_on, images_on)
        made = "%s : Create folder failed" % folder
        if refusal is not None:
            self.expect(where, boxes, [refusal])
            self.result(where, result, 0)
            return
        if result == "1":
            self.expect(where, boxes, [])
            self.index_path = "%s\\INDEX.DAT" % folder if docs_on else self.index_path
            self.index_formed = bool(docs_on)
            self.open_batch(Batch(folder, docs_on, images_on, self.settings_path), real)
            self.state = "open"
            return
        self.result(where, result, 0)
        if len(texts) != 1 or not self.env.disk_full:
            self.fail(where, "StartBtc refused with %r, where the folder %s can be made with its files" % (texts, folder))
            return
        if texts[0] == made:
            return
        # A full disk: the folder is made, and an index file of it may not be.
        b = Batch(folder, docs_on, images_on, self.settings_path)
        self.open_batch(b, real)
        if docs_on and texts[0] == "%s\\INDEX.DAT : Create file failed" % folder:
            self.index_formed = True
            self.index_path = "%s\\INDEX.DAT" % folder
            b.docs_on = b.images_on = False
        elif images_on and texts[0] == "%s\\IMAGES.DAT : Create file failed" % folder:
            self.index_formed = bool(docs_on)
            self.index_path = "%s\\INDEX.DAT" % folder if docs_on else self.index_path
            b.images_on = False
        else:
            self.fail(where, "StartBtc refused with %r" % texts[0])

    def btcvalidate(self, kv, where, boxes, result):
        """The host's check of a proposed batch name: the folder path as given, '/' kept."""
        root, name = kv.get("root", ""), kv.get("batch", "")
        folder = "%s\\%s" % (root, name)
        if len(self.env.expand(folder)) > FOLDER_MOST:
            want = "%s : Batch folder path too long" % folder
        elif self.name_refused(name):
            want = "%s : Create folder failed" % folder
        elif self.folder_exists(self.env.unix(folder)):
            want = "%s : Batch already exists" % folder
        else:
            want = None
        self.expect(where, boxes, [want] if want else [])
        self.result(where, result, 0 if want else 1)

    def first_number(self):
        _, _, reset, nxt = self.options
        return 0 if reset == 0 else 1 if reset == 1 else nxt

    def display(self, kv, where, boxes, lines):
        """The preview of a batch folder's layout, line for line."""
        docs_on, images_on, _, _ = self.options
        first = self.first_number()
        want = [kv.get("root", ""), " \t>\t" + kv.get("batch", "")]
        want += [" \t \t|\tINDEX.DAT"] * bool(docs_on) + [" \t \t|\tIMAGES.DAT"] * bool(images_on)
        want += [" \t \t|\t%d.TIF" % first, " \t \t|\t%d.TIF" % ((first + 1) & MASK), " \t \t|\t\t\xb0"]
        if "sig" in kv:
            want = []
        if lines != want:
            self.fail(where, "preview %r, expected %r" % (lines, want))
        self.expect(where, boxes, [])

    def open_batch(self, b, real):
        self.batches.append(b)
        self.folder_owner[real] = b
        self.batch = b
        self.batch_made = b
        self.doc = 0

    # --- one sheet -----------------------------------------------------------------------
    def xferimg(self, kv, where, boxes, result):
        b = self.batch
        queue = list(boxes)
        failed = False
        numbers = []
        for s in (0, 1):
            number = int(kv.get("side%d" % s, "-1"), 0)
            numbers.append(number - (1 << 32) if number >= 0x80000000 else number)
        for s in (0, 1):
            if numbers[s] < 0:
                continue
            self.later = s == 0 and numbers[1] >= 0
            end, ok = self.side(b, Side(self, b, kv, s, numbers[s]), queue, where)
            failed = failed or not ok
            if end:
                break
        for _, t in queue:
            self.fail(where, "box not accounted for: %r" % t)
        self.result(where, result, 0 if failed else 1)

    def side(self, b, sd, queue, where):
        """Plays one side against the boxes; (event ends, side succeeded)."""
        copied = self.side_copy(b, sd, queue, where)
        if not copied and (sd.too_long or self.ends_after_failed_copy(b, sd)):
            return True, False
        # The page: the copy's, or, after a failed copy, the source's or none.
        page = self.side_page(sd, copied)
        if page is not None:
            begin = self.begins(b)
            comp = self.component_box(queue, copied)
            if comp is not None:
                self.side_refused(b, sd, comp, begin, copied, where)
                return True, False
            self.side_taken(b, sd, begin, copied, where)
            self.add_page(b, begin, sd.doc_name, page, where)
        self.note_source(b, sd.src, where)
        return self.side_line(b, sd, copied, queue, where)

    def side_copy(self, b, sd, queue, where):
        """The copy into the batch folder, against its box; True when it was made."""
        box = None
        if queue and queue[0][1] == "Copy %s\nto %s\nfailed" % (sd.src, sd.dest):
            box = queue.pop(0)[1]
        must_fail = sd.kind is None or sd.name in b.files
        if box is None and (must_fail or sd.too_long):
            self.fail(where, "the copy of %s to %s should have failed (%s)" % (
                sd.src, sd.name, "too long" if sd.too_long else "no source" if sd.kind is None else "the name is taken"))
        if box is not None and not (must_fail or sd.too_long or self.env.disk_full):
            self.fail(where, "the copy of %s to %s failed without a reason" % (sd.src, sd.name))
        if box is None:
            b.files[sd.name] = ("copy", sd.data if sd.kind != ANY else None, sd.kind)
        return box is None

    def ends_after_failed_copy(self, b, sd):
        """A side whose copy failed that ends as a component failure does (no page, no line,
        no number): its source is a document file of its batch, its own or an earlier one
        (a document is never a page), or, in the "skip" reading, cannot be read."""
        if self.variant == "skip" and sd.kind is None:
            return True
        if self.batch_document(b, sd.src):
            self.note_source(b, sd.src, sd.where)
            return True
        return False

    def batch_document(self, b, src):
        """Whether a source is a file of the batch folder under the name of the current
        document or of an earlier one (from 1; 0 before the first StartDoc)."""
        u = self.env.unix(src)
        for number in range(self.doc, 0, -1) if self.doc else [0]:
            name = "%08d.TIF" % number
            if name in b.files and u == self.env.unix("%s\\%s" % (b.folder, name)):
                return True
        return False

    def side_page(self, sd, copied):
        """(bytes or None, optional) of the page that the side adds, or None for no page."""
        if copied:
            return (sd.data if sd.kind != ANY else None, False)
        if sd.kind is None or self.page_from == "none":
            return None
        if sd.kind == ANY:
            return self.batch_page(sd.src)
        return (sd.data, False)

    def side_refused(self, b, sd, comp, begin, copied, where):
        """A component box for the side's page: the right one of the two, and for a page that
        the component may refuse here."""
        if comp.startswith("Creation of ImageProcess"):
            return
        if comp not in ("Saving of multi-TIFF Failed", "Creation of multi-TIFF Failed"):
            self.fail(where, "box %r" % comp)
            return
        if (comp == "Saving of multi-TIFF Failed") != begin:
            self.fail(where, "%r where the side %s the document" % (comp, "begins" if begin else "extends"))
            return
        if self.env.disk_full:
            return
        why = self.takes(b, sd, begin)
        if why:
            self.fail(where, "%r for %s, a page that the component takes (%s)" % (comp, sd.src, why))

    def takes(self, b, sd, begin):
        """Why the component must take the side's page here, or "" when it may refuse it."""
        entry = b.files.get(sd.doc_name)
        is_doc = entry is not None and entry[0] == "doc" and entry[1] == self.doc
        if sd.kind in (BAD, ANY, None):
            return ""
        if begin:
            return "the first page of a document"
        if not is_doc:
            # Before the batch's first StartDoc the document number is 0 and the first image
            # number the one an earlier batch left: the side may extend a document that this
            # batch never began.
            return "document %d was never begun, so its side was refused" % self.doc if self.doc != 0 else ""
        order = doc_order(entry)
        if sd.kind == MAYBE and (order is None or order != sd.data[:2]):
            return ""
        return "a later page of a document of %s order" % ("its" if sd.kind == MAYBE else "either")

    def side_taken(self, b, sd, begin, copied, where):
        """A page that the component took: one it can copy, and in the document's byte order
        where the order decides."""
        if sd.kind == BAD and copied:
            self.fail(where, "the component took %s, which is not a page it can copy" % sd.src)
        entry = b.files.get(sd.doc_name)
        if sd.kind == MAYBE and not begin and entry is not None and entry[0] == "doc" and entry[1] == self.doc:
            order = doc_order(entry)
            if order is not None and order != sd.data[:2]:
                self.fail(where, "the component took %s as a later page of a document of the other byte order" % sd.src)

    def side_line(self, b, sd, copied, queue, where):
        """The IMAGES.DAT line and the next number; (event ends, side succeeded)."""
        ok = copied
        if b.images_on:
            line_box = self.line_box(queue, b)
            if line_box:
                if not self.env.disk_full:
                    self.fail(where, "%r with room on the disk" % line_box)
                ok = False
            else:
                source = self.line_source(sd.src)
                want = None if source is ANY else image_line(sd.value_a, sd.value_b, sd.number,
                                                             sd.text.encode("latin-1"), source)
                b.images.append((want, sd.number))
        self.number = (self.number + 1) & MASK
        return not ok, ok

    def note_source(self, b, src, where):
        """A source that is a file of a batch folder: named beside the problems, since such a
        side meets the plug-in's rules for its own files."""
        u = self.env.unix(src)
        if u == self.env.unix("%s\\%08d.TIF" % (b.folder, self.doc)):
            self.notes.append("%s the document file itself is the source of one of its sides (%s)" % (where, src))
        elif any(batch.live and os.path.dirname(u) == self.env.unix(batch.folder) for batch in self.batches):
            self.notes.append("%s a file of a batch folder is the source of a side (%s)" % (where, src))

    def batch_page(self, src):
        """The page that a file of a batch folder gives when it is a side's source: another
        document gives its first page (the host named that file as the side's image); a copy
        whose bytes the model does not know gives a page it cannot compare."""
        u = self.env.unix(src)
        for batch in self.batches:
            if batch.live and os.path.dirname(u) == self.env.unix(batch.folder):
                entry = batch.files.get(os.path.basename(u))
                if entry is not None and entry[0] == "doc" and entry[2]:
                    return (entry[2][0][0] if not entry[2][0][1] else None, False)
        return (None, False)

    def line_source(self, src):
        """The source's bytes as the line reads them: the tag of a file that cannot be opened
        is all zeros."""
        u = self.env.unix(src)
        if src in self.env.unreadable or u in self.held:
            return None
        if u in self.written:
            return self.written[u]
        for batch in self.batches:
            if batch.live and os.path.dirname(u) == self.env.unix(batch.folder):
                entry = batch.files.get(os.path.basename(u))
                if entry is None:
                    return None
                return entry[1] if entry[0] == "copy" and entry[1] is not None else ANY
        return self.read(self.env.unix(self.env.sources.get(src, src)))

    def begins(self, b):
        if self.variant == "begun":
            entry = b.files.get("%08d.TIF" % self.doc)
            return not (entry is not None and entry[0] == "doc" and entry[1] == self.doc and entry[3])
        return self.number == self.doc_first

    def component_box(self, queue, copied):
        if queue and (queue[0][1].startswith("Creation of") or queue[0][1].startswith("Saving of")):
            # With the sheet's other side still to come, the box may be that side's; not after
            # a failed copy, which ends the sheet.
            if self.later and copied and self.choose():
                return None
            return queue.pop(0)[1]
        return None

    def line_box(self, queue, b):
        if queue and queue[0][1] == "%s\\IMAGES.DAT : Write file failed" % b.folder:
            return queue.pop(0)[1]
        return None

    def add_page(self, b, begin, doc_name, page, where):
        entry = b.files.get(doc_name)
        if begin or entry is None:
            b.files[doc_name] = ("doc", self.doc, [page], True)
        elif entry[0] == "copy":
            if not self.env.disk_full and self.doc != 0:
                self.fail(where, "document %d was never begun: a later side was appended to the copy of an image" %
                          self.doc)
            b.files[doc_name] = ("doc", self.doc, [(entry[1], False), page], True)
        else:
            entry[2].append(page)

    # --- ends ----------------------------------------------------------------------------
    def enddoc(self, entries, where, boxes):
        b = self.batch
        if not b.docs_on:
            self.expect(where, boxes, [])
            return
        data = [self.env.expand(e[3:] if e.startswith("raw:") else e.replace(":", "", 1)).encode("latin-1")
                if not e.startswith("raw:") else e[4:].encode("latin-1") for e in entries]
        line = index_line(self.env.expand(b.folder).encode("latin-1"), self.doc, data)
        failure = "%s\\INDEX.DAT : Write file failed" % b.folder
        if len(line) > INDEX_LINE_LIMIT:
            self.expect(where, boxes, [failure])
        elif boxes:
            self.expect(where, boxes, [failure] if self.env.disk_full else [])
        else:
            b.index.append(line)

    def endbtc(self, where, boxes, result):
        allowed = []
        if self.env.disk_full:
            allowed = [re.escape(self.batch.folder) + r"\\(INDEX|IMAGES)\.DAT : Close file failed"] if self.batch else []
        was_open = self.state == "open"
        if was_open:
            self.nxt_after()
            self.state = "idle"
        self.batch_made = None
        self.result(where, result, 1 if was_open else 0)
        exe = self.setting(self.settings_path, "OutputSCP", "ExportApplication") if self.settings_path else ""
        code = self.environment.get("EXPORT_CHECK_EXIT")
        starts = exe == self.env.values["EXPORT"]
        box = not starts or code == "-1"
        if starts and self.environment.get("EXPORT_CHECK_LOG"):
            self.exports.append("PLOXA,%s,%d" % (self.index_path if self.index_formed else None, self.export_number))
        self.expect(where, boxes, ["Error CreateProcessEx"] if box else [], allowed)

    def nxt_after(self):
        last = (self.number - 1) & MASK
        if last >= 0x80000000:
            last -= 1 << 32
        self.write_setting(self.settings_path, "OutputSPTIF", "LastImage", "<%d>" % last)
        d, i, r, _ = self.options
        self.options = (d, i, r, self.number)


# --- the files left behind -------------------------------------------------------------------
def pages_match(doc_bytes, pages, where, problems, readers):
    try:
        doc = Reader(doc_bytes)
        chain = doc.chain()
    except (ValueError, KeyError) as e:
        problems.append("%s: not a readable TIFF (%s)" % (where, e))
        return
    i = 0
    for k, (at, _) in enumerate(chain):
        while True:
            if i >= len(pages):
                problems.append("%s: page %d is none of its sides' pages (%d pages, %d sides)" % (
                    where, k + 1, len(chain), len(pages)))
                return
            data, optional = pages[i]
            i += 1
            order = doc_bytes[:2] if k > 0 else None
            if data is None or same_page(data, doc, at, readers, order) or (k == 0 and linked_as_is(data, doc_bytes)):
                break
            if not optional:
                problems.append("%s: page %d differs from its side's image" % (where, k + 1))
                return
    missing = [p for p in pages[i:] if not p[1]]
    if missing:
        problems.append("%s: %d pages, %d of its sides' pages missing" % (where, len(chain), len(missing)))


def linked_as_is(data, doc_bytes):
    """A document made by appending to a copy (a side that extends a document never begun, whose
    name is that copy's): the copy stays byte for byte but for the one link to the next page."""
    if len(doc_bytes) < len(data):
        return False
    diff = [i for i in range(len(data)) if data[i] != doc_bytes[i]]
    return not diff or diff[-1] - diff[0] < 4


def outcomes(src, doc_order):
    """What the component makes of a page in a document of `doc_order` (None for its first
    page): its wide uncompressed samples turned when the orders differ, else the page whole (or
    given the byte counts it lacks)."""
    S, _ = src.directory(src.first)
    if doc_order is None or doc_order == src.b[:2]:
        return ("whole", "counts")
    bits = src.numbers(S[258]) if 258 in S else [1]
    compression = src.numbers(S[259])[0] if 259 in S else 1
    return ("turned",) if max(bits) > 8 and compression == 1 else ("whole", "counts")


def same_page(data, doc, at, readers, doc_order=None):
    src = readers.get(data)
    if src is None:
        try:
            src = readers[data] = Reader(data)
        except (ValueError, KeyError):
            return False
    try:
        kinds = outcomes(src, doc_order)
    except (ValueError, KeyError, IndexError):
        return False
    for outcome in kinds:
        found = []
        try:
            compare(src, src.first, doc, at, outcome, "page", found)
        except (ValueError, KeyError, IndexError):
            found.append("unreadable")
        if not found:
            return True
    # A page without byte counts put into the other byte order is both turned and given its
    # counts: only its shape is compared.
    try:
        S, _ = src.directory(src.first)
        D, _ = doc.directory(at)
        if kinds == ("turned",) and 279 not in S and 325 not in S:
            return all(src.numbers(S[t]) == doc.numbers(D[t]) for t in (256, 257) if t in S) and 256 in D
    except (ValueError, KeyError, IndexError):
        pass
    return False


def check_folder(model, b, problems, readers, read):
    real = model.env.unix(b.folder)
    where = b.folder
    if not os.path.isdir(real):
        problems.append("%s: the batch folder is missing" % where)
        return
    names = set(os.listdir(real))
    expected = set(b.files)
    if b.docs_on:
        expected.add("INDEX.DAT")
    if b.images_on:
        expected.add("IMAGES.DAT")
    for extra in sorted(names - expected):
        if not os.path.isdir(os.path.join(real, extra)) or not any(
                model.env.unix(o.folder).startswith(os.path.join(real, extra)) for o in model.batches):
            problems.append("%s\\%s: a file that the batch does not make" % (where, extra))
    for missing in sorted(expected - names):
        problems.append("%s\\%s: missing" % (where, missing))
    for name, entry in sorted(b.files.items()):
        if name not in names:
            continue
        data = read(os.path.join(real, name))
        if entry[0] == "copy":
            if entry[1] is not None and data != entry[1]:
                problems.append("%s\\%s: the copy is not its side's image (%d bytes, expected %d)" % (
                    where, name, len(data or b""), len(entry[1])))
        else:
            pages_match(data or b"", entry[2], "%s\\%s (document %d)" % (where, name, entry[1]), problems, readers)
    if b.docs_on and "INDEX.DAT" in names:
        data = read(os.path.join(real, "INDEX.DAT")) or b""
        want = b"".join(b.index)
        if data != want:
            got = data.split(b"\r\n")
            problems.append("%s\\INDEX.DAT: %d bytes in %d whole lines (last piece %r), expected %d lines" % (
                where, len(data), data.count(b"\r\n"), got[-1][:60], len(b.index)))
            for k, (g, w) in enumerate(zip(data.split(b"\r\n"), want.split(b"\r\n"))):
                if g != w:
                    problems.append("  INDEX.DAT line %d: %r, expected %r" % (k + 1, g[:90], w[:90]))
                    break
    if b.images_on and "IMAGES.DAT" in names:
        data = read(os.path.join(real, "IMAGES.DAT")) or b""
        lines = data.split(b"\r\n")
        if lines[-1] != b"":
            problems.append("%s\\IMAGES.DAT: ends in a cut line %r" % (where, lines[-1][:60]))
        lines = lines[:-1]
        got = [int(l.split(b";")[3].strip(b'"')) if len(l.split(b";")) > 3 and l.split(b";")[3].strip(b'"').isdigit()
               else None for l in lines]
        want = [side & MASK for _, side in b.images]
        if got != want:
            problems.append("%s\\IMAGES.DAT: lines of sides %s, expected %s" % (where, got, want))
        for k, (line, (want_line, side)) in enumerate(zip(lines, b.images)):
            if want_line is not None and line + b"\r\n" != want_line:
                problems.append("%s\\IMAGES.DAT line %d (side %d): %r, expected %r" % (
                    where, k + 1, side, line[:200], want_line[:200]))
                break


def check_tree(model, env, before, problems, read):
    """Everything under ${ROOT}: the batch folders, the settings file and what the script made;
    nothing else appears or changes."""
    root = env.unix("${ROOT}")
    live = {env.unix(b.folder) for b in model.batches if b.live}
    dead = {env.unix(b.folder) for b in model.batches if not b.live} - live - model.folders
    for folder in sorted(dead):
        if os.path.exists(folder):
            problems.append("%s: an aborted batch's folder is left" % env.placeholders(folder))
    allowed_dirs = set(model.folders) | live
    for d in list(allowed_dirs) + [os.path.dirname(p) for p in model.written] + list(before):
        allowed_dirs.add(d)
        d = os.path.dirname(d)
        while d.startswith(root) and d not in allowed_dirs:
            allowed_dirs.add(d)
            d = os.path.dirname(d)
    for folder, dirs, files in os.walk(root):
        if any(folder == f or folder.startswith(f + "/") for f in live):
            dirs[:] = [d for d in dirs if os.path.join(folder, d) in allowed_dirs]
            continue
        if folder not in allowed_dirs and folder != root:
            problems.append("%s: a folder that the batch does not make" % env.placeholders(folder))
        for name in files:
            path = os.path.join(folder, name)
            if before.get(path, b"") is None:
                problems.append("%s: a folder became a file" % env.placeholders(path))
            elif path in model.ini_made:
                continue
            if path in model.written:
                if read(path) != model.written[path]:
                    problems.append("%s: changed" % env.placeholders(path))
            elif path in before:
                if read(path) != before[path]:
                    problems.append("%s: changed" % env.placeholders(path))
            else:
                problems.append("%s: a file that the batch does not make" % env.placeholders(path))
    for path, data in before.items():
        if data is not None and not os.path.exists(path) and not any(path.startswith(f + "/") for f in live | dead):
            problems.append("%s: removed" % env.placeholders(path))


def check_settings(model, env, problems):
    for path in sorted({b.settings for b in model.batches} | {model.settings_cmd}):
        u = env.unix(path)
        if not path or (u not in model.written and u not in model.ini_made):
            continue
        parser = configparser.RawConfigParser(strict=False, delimiters=("=",))
        parser.optionxform = str
        try:
            with open(u, encoding="latin-1") as f:
                parser.read_string(f.read())
        except (OSError, configparser.Error) as e:
            problems.append("%s: unreadable settings (%s)" % (path, e))
            continue
        got = {s: dict(parser.items(s)) for s in parser.sections()}
        want = model.ini_of(path)
        if got != want:
            problems.append("%s: settings %r, expected %r" % (path, got, want))


def check_exports(model, env, log_text, problems):
    got = [env.placeholders(l) for l in log_text.split("\n") if l] if log_text is not None else []
    want = model.exports
    if len(got) != len(want):
        problems.append("export application started %d times, expected %d: %r" % (len(got), len(want), got))
        return
    for g, w in zip(got, want):
        head, _, number = w.rpartition(",")
        if w.startswith("PLOXA,None,"):
            if not (g.startswith("PLOXA,") and g.endswith("," + number)):
                problems.append("export argument %r, expected PLOXA,<any>,%s" % (g, number))
        elif g != w:
            problems.append("export argument %r, expected %r" % (g, w))


def check(script_text, transcript, env, before, log_text, read):
    """Problems of the batch, checked with each variant of the model; those of the variant that
    explains most."""
    results = check_all(script_text, transcript, env, before, log_text, read)
    return min(results, key=len) if results[-1] else []


SEARCH_MOST = 4096


def check_all(script_text, transcript, env, before, log_text, read):
    """The problems of every plan tried, ending with an empty list when one explains all.

    Each reading's plans of choices are searched depth first. A plan is changed only at a
    choice made no later than the event of its first problem: every plan that agrees with it
    up to that event meets the same problem there, so nothing that could pass is left out."""
    results = []
    runs = 0
    for variant in VARIANTS:
        plans = [[]]
        while plans:
            plan = plans.pop()
            runs += 1
            if runs > SEARCH_MOST:
                results.append(["the search of readings passed %d plans without an end" % SEARCH_MOST])
                return results
            problems, taken, chosen_at, first = run_model(script_text, transcript, env, before, log_text, read,
                                                          variant, plan)
            results.append(problems)
            if not problems:
                return results
            plans += [taken[:k] + [True] for k in range(len(taken) - 1, len(plan) - 1, -1)
                      if not taken[k] and chosen_at[k] <= first]
    return results


def run_model(script_text, transcript, env, before, log_text, read, variant, plan):
    model = Model(Env(env.values, env.mode, []), variant, read, plan)
    model.folders.update(p for p, data in before.items() if data is None)
    model.env.__dict__.update({k: v for k, v in env.__dict__.items() if k != "values"})
    blocks = transcript_blocks(transcript)
    exits = 0
    for n, (line, boxes, result, lists) in enumerate(blocks):
        where = "event %d (%s) --" % (n + 1, line[:70])
        model.event_no, model.where = n, where
        if line == "exit":
            exits += 1
            model.host_ended(result, n == len(blocks) - 1)
            continue
        model.last_answers = [answer for _, _, answer in boxes]
        for caption, text, answer in boxes:
            if messages.known(caption, text) is None:
                model.fail(where, "a box that is not in the table of messages: %r / %r" % (caption, text))
            model.answered(where, answer)
        ws = words(line)
        if ws:
            model.play(ws, [(c, t) for c, t, _ in boxes], result, where, lists)
    if not blocks or blocks[-1][0] != "exit":
        model.fail("end", "the host did not play the script to its end: %r" % transcript.rstrip()[-200:])
    model.event_no = len(blocks)
    problems = list(model.problems)
    readers = {}
    env = model.env
    for b in model.batches:
        if b.live and model.folder_owner.get(env.unix(b.folder)) is b:
            check_folder(model, b, problems, readers, read)
    check_tree(model, env, before, problems, read)
    check_settings(model, env, problems)
    check_exports(model, env, log_text, problems)
    first = model.first_problem if model.first_problem is not None else len(blocks)
    return (problems + model.notes if problems else []), model.taken, model.chosen_at, first
