"""Seeded generator of whole batches as capture-host scripts.

generate(seed, index, mode) gives a Case: the script's lines and the faults that the runner
sets up around it. The same seed and index give the same case. A script is self-contained
but for the placeholders ${ROOT}, ${SAMPLES}, ${CORPUS}, ${EXPORT} and ${EXPORTLOG}; its
faults are header lines that the runner reads:

  # fault: unreadable PATH         the file is made, then made unreadable (natively the host
                                   runs as an unprivileged user for such a case)
  # fault: source PATH FROM        the runner puts a copy of FROM (a placeholder path) there
  # fault: disk-full KB FILL       the batches' output folder ${ROOT}\full is a tmpfs of KB
                                   KiB, FILL KiB of it taken before the batch
  # fault: readonly PATH           the source is made read-only
  # fault: apartment               the host's thread is in a single-threaded COM apartment
                                   (--com-apartment: the usual GUI host; natively no effect)

Every side gets its own side number and every document its own first index value, so the
checker can tell from IMAGES.DAT and INDEX.DAT which side and which end of a document a line
belongs to.
"""
import random

from tagged_page import tagged_page

SAMPLES = ["g4_a4_200dpi_p1.tif", "g4_a4_200dpi_p2.tif", "gray8_small.tif", "jpeg_small.tif"]
# Page kinds of tests/fixtures/corpus; the component takes all of them as a first page but
# the one without strip byte counts that is compressed.
CORPUS = [
    "le_gray8.tif", "be_gray8.tif", "le_rgb8.tif", "le_bilevel1.tif", "le_gray16.tif", "be_gray16.tif",
    "le_int32.tif", "be_float32.tif", "be_rgb16_planar2.tif", "le_palette8.tif", "be_icc_xmp.tif",
    "le_exif_gps.tif", "be_exif_gps.tif", "le_subifds.tif", "be_odd_types.tif", "le_unknown_types.tif",
    "le_ifd_first.tif", "le_no_counts.tif", "be_planar2_no_counts.tif", "le_lzw_no_counts.tif",
    "le_bigtiff.tif", "be_bigtiff_lzw_tiles.tif", "le_g3_1d.tif", "be_g3_2d.tif", "le_g4.tif",
    "le_lzw_pred2_rgb8.tif", "le_lzw_tiles.tif", "le_planar2_lzw_rgb8.tif", "le_deflate_pred2_gray16.tif",
    "be_deflate_pred2_gray16.tif", "le_deflate_pred3_float32.tif", "le_jpeg_tables_rgb.tif",
    "le_ojpeg_interchange.tif", "le_ojpeg_tables.tif", "le_ojpeg_no_length.tif", "le_free_lists.tif",
]
REFUSED = {"le_lzw_no_counts.tif"}
EXPORT_KINDS = ["ok", "ok", "ok", "exit1", "exit-1", "missing", "empty", "none"]
DEVICE_NAMES = ["CON", "prn", "Aux", "NUL", "COM1", "lpt9", "con.txt", "NUL.tif"]


class Case:
    def __init__(self, lines, faults):
        self.lines = lines
        self.faults = faults

    def text(self):
        return "".join("# fault: %s\n" % f for f in self.faults) + "".join(l + "\n" for l in self.lines)


def quoted(text):
    out = []
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif 32 <= ord(ch) < 127:
            out.append(ch)
        else:
            out.append("\\x%02X" % ord(ch))
    return '"' + "".join(out) + '"'


class Generator:
    def __init__(self, rng, mode):
        self.r = rng
        self.mode = mode
        self.lines = []
        self.faults = []
        self.side = 0
        self.doc_tag = 0
        self.extra_files = 0
        self.disk_full = False
        self.runs = set()
        self.fits = 0
        self.tagged = []
        self.releases = []

    def chance(self, p):
        return self.r.random() < p

    # --- the batch's surroundings -------------------------------------------------------
    def settings(self):
        r = self.r
        keys = []
        if self.chance(0.9):
            keys.append("DocIndex=<%d>" % r.choice([1, 1, 1, 0]))
        if self.chance(0.9):
            keys.append("ImgIndex=<%d>" % r.choice([1, 1, 1, 0]))
        if self.chance(0.9):
            keys.append("ResetType=<%d>" % r.choice([0, 1, 1, 2, 2, 7]))
        if self.chance(0.7):
            keys.append("LastImage=<%d>" % r.choice([-1, 0, 3, 99, 99999998, -3, 2147483646]))
        kind = r.choice(EXPORT_KINDS)
        exe = {"ok": "${EXPORT}", "exit1": "${EXPORT}", "exit-1": "${EXPORT}",
               "missing": "${ROOT}\\\\no such export.exe", "empty": ""}.get(kind)
        text = "[OutputSPTIF]\\r\\n" + "".join(k + "\\r\\n" for k in keys)
        if exe is not None:
            text += "[OutputSCP]\\r\\nExportApplication=<%s>\\r\\n" % exe
        where = r.choice(["${ROOT}\\capture.ini"] * 12 + ["${ROOT}\\nodir\\capture.ini", "${ROOT}\\src"])
        if where == "${ROOT}\\capture.ini" and self.chance(0.92):
            self.lines.append('write %s "%s"' % (where, text))
        if self.chance(0.2):
            self.lines.append('write ${ROOT}\\other.ini "%s"' % text.replace("DocIndex=<1>", "DocIndex=<0>"))
        self.host = ["env EXPORT_CHECK_LOG ${EXPORTLOG}"]
        if kind == "exit1":
            self.host.append('env EXPORT_CHECK_EXIT "1"')
        elif kind == "exit-1":
            self.host.append('env EXPORT_CHECK_EXIT "-1"')
        self.host += ["settings %s" % where, "appopen"]
        self.lines += self.host

    def host_run(self):
        """The host ends, and starts again with the same settings file: a new plug-in over the
        files that the last run left."""
        self.lines.append("# host run")
        self.lines += self.host

    def batch_name(self):
        r = self.r
        roll = r.random()
        if roll < 0.55:
            return "B%04d" % r.randrange(3)
        if roll < 0.62:
            return r.choice(["my batch", "B.1", "caf\xe9", "a;b,c", "B'1", "x" * r.randrange(1, 4)])
        if roll < 0.70:
            return r.choice(["B1.", "B1 ", "a<b", "a>b", "a:b", 'a"b', "a|b", "a?b", "a*b", "a\tb", ""])
        if roll < 0.76:
            return r.choice(["sub\\B3", "sub/B3", "out2\\B4", "..\\B5", "."])
        if roll < 0.82:
            return r.choice(DEVICE_NAMES)
        # Long names: the folder length is set by a fit line of the runner's root.
        return None

    def fit(self, prefix, length):
        """A placeholder that makes `prefix` and it `length` characters long, by a fit line."""
        # The run of x is the same for two fits whose lengths differ as their prefixes do;
        # the transcript would then write one back as the other.
        run = length - len(prefix)
        while run in self.runs:
            length += 1
            run += 1
        self.runs.add(run)
        self.fits += 1
        self.lines.append('fit L%d_%d %d %s' % (self.fits, length, length, quoted(prefix)))
        return "${L%d_%d}" % (self.fits, length)

    def other_settings(self):
        """A settings path for a StartBtc record other than the host's: another file, one that
        is missing, one in a folder that does not exist, a folder, or one of 260 characters or
        more."""
        r = self.r
        roll = r.random()
        if roll < 0.3:
            return "${ROOT}\\capture.ini"
        if roll < 0.55:
            return "${ROOT}\\other.ini"
        if roll < 0.7:
            return "${ROOT}\\nodir\\capture.ini"
        if roll < 0.8:
            return "${ROOT}\\src"
        return "${ROOT}\\" + self.fit("${ROOT}\\", r.choice([259, 260, 261, 300]))

    def root(self):
        r = self.r
        if self.disk_full:
            return "${ROOT}\\full"
        if self.chance(0.03):
            return "${ROOT}\\" + self.fit("${ROOT}\\", r.choice([255, 259, 260, 270]))
        return r.choice(["${ROOT}\\out"] * 12 + ["${ROOT}\\nowhere"])

    def start(self, name=None):
        r = self.r
        root = self.root()
        if name is None:
            name = self.batch_name()
        if name is None and "${L" in root:
            name = "B0001"          # a long root already
        if name is None:
            name = self.fit(root + "\\", r.choice([200, 229, 230, 234, 235, 240, 246, 247, 248, 249, 250, 255, 256,
                                                   259, 260]))
        words = ["process startbtc", "root=%s" % quoted(root), "batch=%s" % quoted(name), "export=%d" % r.choice([0, 1, 12, -1, 2147483647])]
        if self.chance(0.08):
            words.append("settings=%s" % quoted(self.other_settings()))
        if self.chance(0.03):
            words.append(r.choice(["sig=XXXX", "version=2"]))
        self.lines.append(" ".join(words))
        return root, name

    # --- sources -------------------------------------------------------------------------
    def new_file(self, ext="tif"):
        self.extra_files += 1
        return "${ROOT}\\src\\s%d.%s" % (self.extra_files, ext)

    def source(self, batch_folder):
        r = self.r
        roll = r.random()
        if roll < 0.02:
            return self.held_source()
        if roll < 0.12:
            return self.tagged_source()
        if roll < 0.35:
            return "${SAMPLES}\\" + r.choice(SAMPLES)
        if roll < 0.80:
            return "${CORPUS}\\" + r.choice(CORPUS)
        if roll < 0.84:
            return "${ROOT}\\src\\missing%d.tif" % r.randrange(3)
        if roll < 0.87:
            path = self.new_file()
            self.lines.append('write %s ""' % path)
            return path
        if roll < 0.90:
            path = self.new_file()
            self.lines.append('write %s "%s"' % (path, r.choice(["not a TIFF", "II*\\0", "MM\\0*\\0\\0\\0\\x08", "II+\\0"])))
            return path
        if roll < 0.93 and batch_folder:
            return "%s\\%08d.TIF" % (batch_folder, r.randrange(4))
        if roll < 0.95:
            return "${ROOT}\\src"          # a folder
        if roll < 0.975 and self.mode == "native" and not self.disk_full:
            path = self.new_file()
            self.faults.append("unreadable %s ${SAMPLES}\\%s" % (path, r.choice(SAMPLES)))
            return path
        path = self.new_file()
        self.faults.append("readonly %s ${SAMPLES}\\%s" % (path, r.choice(SAMPLES)))
        return path

    def tag_value(self):
        """A tag 33535 value: numbers, texts, flags and extra text at the positions IMAGES.DAT
        reads, in every form the line's rules tell apart."""
        r = self.r
        block = bytearray(b" " * 7) + bytearray(505)
        numbers = ["123 ", "-5", "99999999999", "-99999999999", " \t+42", "2147483648", "-2147483649",
                   "", "abc", "0000000007", "4294967295"]
        for at in (7, 120, 131, 142):
            text = r.choice(numbers).encode()
            block[at:at + len(text)] = text
        for at, width in ((110, 9), (205, 10)):
            text = r.choice(["    12345", "INV042", "ABCDEFGHIJ"[:width], " " * width, "", "caf\xe9 x", 'q"t'])
            block[at:at + len(text)] = text.encode("latin-1")
        for at in (155, 157):
            block[at] = ord(r.choice("10x\0"))
        extra = r.choice(["", ":alpha;beta", "alpha;beta:gamma", "a;;b", ";", "a;", 'say "x";y', ";;", "x" * 300,
                          "p1;p2;p3;p4;p5;p6;p7;p8"]).encode()
        block[256:256 + len(extra)] = extra[:256]
        length = r.choice([512, 512, 600, 300, 258, 130])
        value = bytes(block[:length]) + b"\xee" * max(0, length - 512)
        return tagged_page(value, big_endian=self.chance(0.15))

    def held_source(self):
        """A source that another program holds open without sharing, let go after the sheet now
        and then."""
        path = self.new_file()
        self.lines.append("write %s %s" % (path, quoted(self.tag_value().decode("latin-1"))))
        self.lines.append("hold %s" % path)
        if self.chance(0.5):
            self.releases.append("release %s" % path)
        return path

    def held_abort(self, root, name):
        """Now and then another program holds the batch folder open without sharing when the
        batch is cancelled, with Retry answered to some of the boxes that follow."""
        if root != "${ROOT}\\out" or not name.startswith("B0") or not self.chance(0.2):
            return
        folder = "%s\\%s" % (root, name)
        # Made if the batch did not make it, so that there is a folder to hold.
        self.lines += ["mkdir %s" % folder, "hold %s" % folder]
        retries = self.r.choice([0, 0, 1, 2])
        if retries:
            self.lines.append("answer retry %d" % retries)
        if self.chance(0.5):
            self.lines.append("answer cancel")
        self.releases.append("release %s" % folder)

    def tagged_source(self):
        """A source with a tag block; now and then one written before is written anew, so that
        a source changes during the batch."""
        if self.tagged and self.chance(0.3):
            path = self.r.choice(self.tagged)
        else:
            path = self.new_file()
            self.tagged.append(path)
        self.lines.append("write %s %s" % (path, quoted(self.tag_value().decode("latin-1"))))
        return path

    def side_text(self):
        r = self.r
        n = r.choice([0, 5, 10, 10, 11, 11, 15, 15, 20])
        text = "".join(r.choice("0000000001") for _ in range(n))
        return text

    def xferimg(self, batch_folder):
        r = self.r
        shape = r.choice(["simplex"] * 4 + ["duplex"] * 4 + ["back", "none"])
        present = {"simplex": [0], "duplex": [0, 1], "back": [1], "none": []}[shape]
        words = ["process xferimg", "valueA=%d" % r.choice([0, 1, 7, 4294967295]), "valueB=%d" % r.randrange(100)]
        for s in present:
            self.side += 1
            roll = r.random()
            # Now and then a side number of 0, one already used, or one below the last.
            number = 0 if roll < 0.03 else self.side - 1 if roll < 0.06 else r.randrange(self.side) if roll < 0.09 \
                else self.side
            words += ["side%d=%d" % (s, number), "text%d=%s" % (s, quoted(self.side_text())),
                      "image%d=%s" % (s, quoted(self.source(batch_folder)))]
        if shape == "none" and self.chance(0.5):
            words.append("side0=-5")
        if self.chance(0.01):
            words.append(r.choice(["sig=XXXX", "version=0"]))
        self.lines.append(" ".join(words))
        self.lines += self.releases
        self.releases = []

    def enddoc(self):
        r = self.r
        self.doc_tag += 1
        entries = ["01:D%d" % self.doc_tag]
        for _ in range(r.choice([0, 0, 1, 2, 4])):
            roll = r.random()
            pos = r.choice([2, 3, 5, 9, 0, 1, 99, 2])
            if roll < 0.6:
                text = r.choice(["Invoice", "", 'Say "hi"', "a;b", "caf\xe9", "x\r\ny"])
            elif roll < 0.67:
                text = "v" * r.choice([100, 1000, 1990, 2040, 2060, 2100])
            else:
                entries.append(r.choice(["raw:7x", "raw:x1", "raw:1"]))
                continue
            entries.append(quoted("%02d:%s" % (pos, text)))
        words = ["process enddoc"] + entries
        if self.chance(0.01):
            words.append("sig=XXXX")
        self.lines.append(" ".join(words))

    # --- the batch -----------------------------------------------------------------------
    def documents(self, folder):
        r = self.r
        for _ in range(r.choice([0, 1, 1, 2, 3, 4, 6])):
            if self.chance(0.97):
                self.lines.append("process startdoc")
            for _ in range(r.choice([0, 1, 1, 1, 2, 3, 5])):
                self.xferimg(folder)
            if self.chance(0.97):
                self.enddoc()
            self.noise(folder, 0.04)
            self.host_call(0.05)

    def noise(self, folder, p):
        """Events out of their order."""
        r = self.r
        if not self.chance(p):
            return
        roll = r.random()
        if roll < 0.2:
            self.lines.append("process startdoc")
        elif roll < 0.4:
            self.xferimg(folder)
        elif roll < 0.55:
            self.enddoc()
        elif roll < 0.65:
            self.lines.append("process abort")
        elif roll < 0.75:
            self.lines.append("process endbtc")
        elif roll < 0.85:
            self.lines.append("process %d" % r.choice([5, 7, 0xFFFFFFFF]))
        else:
            self.start()

    def host_call(self, p):
        """A call of the host's between events: the batch-name check, the preview, the setup
        dialog (cancelled), AppClose, or answers for the next boxes."""
        r = self.r
        if not self.chance(p):
            return
        roll = r.random()
        if roll < 0.3:
            name = self.batch_name()
            root = self.root()
            if name is None:
                name = "B0001" if "${L" in root else self.fit(root + "\\", r.choice([250, 255, 256, 260]))
            self.lines.append("btcvalidate root=%s batch=%s" % (quoted(root), quoted(name)))
        elif roll < 0.5:
            self.lines.append("display root=%s batch=%s" % (quoted("${ROOT}\\out"), quoted(r.choice(["B0001", "my batch", ""]))))
        elif roll < 0.7:
            self.lines.append("dialog escape")
            words = ["appsetup"]
            if self.chance(0.3):
                words.append("settings=%s" % quoted(r.choice(["${ROOT}\\other.ini", "${ROOT}\\nodir\\x.ini"])))
            self.lines.append(" ".join(words))
        elif roll < 0.8:
            self.lines.append("appclose")
        else:
            self.lines.append("answer %s %d" % (r.choice(["ok", "retry", "cancel"]), r.choice([1, 1, 2, 5])))

    def batch(self):
        r = self.r
        if self.chance(0.25):
            self.faults.append("apartment")
        self.disk_full = self.chance(0.08)
        if self.disk_full:
            size = r.choice([256, 512, 1024])
            self.faults.append("disk-full %d %d" % (size, r.randrange(size - 64)))
        self.lines.append("mkdir ${ROOT}\\out")
        self.lines.append("mkdir ${ROOT}\\src")
        if self.chance(0.1):
            self.lines.append("mkdir ${ROOT}\\out\\B0001")     # a batch folder of the same name
        if self.chance(0.05):
            self.lines.append("mkdir ${ROOT}\\out\\sub")
        self.settings()
        self.noise("${ROOT}\\out\\B0000", 0.1)
        self.host_call(0.1)
        for _ in range(r.choice([1, 1, 1, 1, 2, 2, 3])):
            root, name = self.start()
            folder = "%s\\%s" % (root, name)
            self.documents(folder)
            self.noise(folder, 0.1)
            end = r.random()
            if end < 0.75:
                self.lines.append("process endbtc")
            elif end < 0.93:
                self.held_abort(root, name)
                self.lines.append("process abort")
                self.lines += self.releases
                self.releases = []
            self.noise(folder, 0.05)
            self.host_call(0.1)
            if self.chance(0.1):
                self.host_run()
            elif self.chance(0.1):
                self.lines.append("appopen")


def generate(seed, index, mode="native"):
    g = Generator(random.Random("%d:%d" % (seed, index)), mode)
    g.batch()
    return Case(g.lines, g.faults)
