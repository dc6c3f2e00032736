#!/usr/bin/env python3
"""Writes the hand-made seed files of the fuzz corpora (fuzz/corpus/<target>/seed-*).

Media seeds are copies of the small test files in tests/fileinfo/data (see
the README there for how they were made); everything else is built here.
Regression inputs (regress-*) are added by hand and never touched here.
"""
import os
import shutil
import struct
import subprocess
import tempfile
import zipfile
import io
import zlib

ROOT = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(ROOT, "..", "tests", "fileinfo", "data")


def put(target, name, data):
    folder = os.path.join(ROOT, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


def copy(target, *names):
    for n in names:
        with open(os.path.join(DATA, n), "rb") as f:
            put(target, n, f.read())


le16 = lambda v: struct.pack("<H", v)
le32 = lambda v: struct.pack("<I", v)
be32 = lambda v: struct.pack(">I", v)


def synchsafe(v):
    return bytes([(v >> 21) & 0x7F, (v >> 14) & 0x7F, (v >> 7) & 0x7F, v & 0x7F])


def id3v2(frames, version=3):
    body = b"".join(frames)
    return b"ID3" + bytes([version, 0, 0]) + synchsafe(len(body)) + body


def id3frame(fid, data):
    return fid.encode() + be32(len(data)) + b"\0\0" + data


def ape_tag(items):
    body = b"".join(le32(len(v)) + le32(0) + k.encode() + b"\0" + v.encode() for k, v in items)
    footer = b"APETAGEX" + le32(2000) + le32(len(body) + 32) + le32(len(items)) + le32(0) + b"\0" * 8
    return body + footer


def mpeg_frames(count):
    # MPEG-1 layer III, 128 kbit/s, 44100 Hz: 417 bytes a frame.
    return (b"\xFF\xFB\x90\x00" + b"\0" * 413) * count


def zip_bytes(entries, compress=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", compress) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buf.getvalue()


def pdf_classic():
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R >>",
        b"<< /Type /Page /Parent 2 0 R >>",
        b"<< /Title (A \\(small\\) title) /Author <FEFF004100E4> /CreationDate (D:20240102030405+01'00') "
        b"/Producer (Hand) /Keywords (k1, k2) >>",
    ]
    out = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 5 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    return out


class PdfOut:
    """A PDF written object by object, with each object's offset."""

    def __init__(self, version):
        self.out = b"%PDF-" + version + b"\n"
        self.offs = {}

    def obj(self, n, body):
        self.offs[n] = len(self.out)
        self.out += b"%d 0 obj\n" % n + body + b"\nendobj\n"


def pdf_xref_stream():
    # Objects 1-3 plain, the information dictionary (4) inside an object
    # stream (5), and a compressed cross-reference stream (6).
    pdf = PdfOut(b"1.5")
    obj, offs = pdf.obj, pdf.offs
    obj(1, b"<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>")
    obj(2, b"<< /Type /Pages /Kids [] /Count 0 >>")
    xmp = (b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF><rdf:Description><dc:title><rdf:Alt>'
           b'<rdf:li xml:lang="x-default">XMP title</rdf:li></rdf:Alt></dc:title>'
           b"<xmp:CreateDate>2023-05-06T07:08:09Z</xmp:CreateDate></rdf:Description></rdf:RDF></x:xmpmeta>")
    obj(3, b"<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n" % len(xmp) + xmp + b"\nendstream")
    inner = b"<< /Title (In a stream) /Author (Me) >>"
    head = b"4 0 "
    objstm = zlib.compress(head + inner)
    obj(5, b"<< /Type /ObjStm /N 1 /First %d /Filter /FlateDecode /Length %d >>\nstream\n" % (len(head), len(objstm))
        + objstm + b"\nendstream")
    out = pdf.out
    xref_pos = len(out)
    rows = [bytes([0, 0, 0, 0, 0xFF])]
    for n in (1, 2, 3):
        rows.append(bytes([1]) + struct.pack(">I", offs[n])[1:] + b"\0")
    rows.append(bytes([2, 0, 0, 5, 0]))        # 4: in object stream 5, index 0
    rows.append(bytes([1]) + struct.pack(">I", offs[5])[1:] + b"\0")
    rows.append(bytes([1]) + struct.pack(">I", xref_pos)[1:] + b"\0")
    data = zlib.compress(b"".join(rows))
    out += (b"6 0 obj\n<< /Type /XRef /Size 7 /W [1 3 1] /Root 1 0 R /Info 4 0 R /Filter /FlateDecode /Length %d >>\n"
            b"stream\n" % len(data) + data + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % xref_pos)
    return out


def pdf_qpdf_base():
    # Three pages with a content stream each, an Info dictionary (literal,
    # escaped and UTF-16 strings, dates) and an XMP stream that fills what
    # the Info leaves out (subject, keywords).
    pdf = PdfOut(b"1.4")
    obj, offs = pdf.obj, pdf.offs
    obj(1, b"<< /Type /Catalog /Pages 2 0 R /Metadata 9 0 R >>")
    obj(2, b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>")
    for n in (3, 4, 5):
        obj(n, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 6 0 R >>")
    content = b"BT /F1 12 Tf 10 50 Td (Seed page) Tj ET"
    obj(6, b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    obj(7, b"<< /Title (Caf\\351 \\(seed\\)) /Author <FEFF0041006E006E> /Creator (make_seeds) "
           b"/Producer (qpdf seed) /CreationDate (D:20240102030405+01'00') /ModDate (D:20250607080910Z) >>")
    xmp = (b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
           b'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" '
           b'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:pdf="http://ns.adobe.com/pdf/1.3/">'
           b'<dc:subject><rdf:Bag><rdf:li>XMP subject</rdf:li></rdf:Bag></dc:subject>'
           b"<pdf:Keywords>seed, xmp</pdf:Keywords></rdf:Description></rdf:RDF></x:xmpmeta>"
           b'<?xpacket end="w"?>')
    obj(9, b"<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n" % len(xmp) + xmp + b"\nendstream")
    xref = len(pdf.out)
    pdf.out += b"xref\n0 10\n0000000000 65535 f \n"
    for n in range(1, 10):
        pdf.out += b"%010d 00000 n \n" % offs[n] if n in offs else b"0000000000 65535 f \n"
    pdf.out += b"trailer\n<< /Size 10 /Root 1 0 R /Info 7 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return pdf.out


# Seeds written by qpdf from the base above: the layouts and the security
# handlers that writers use today.
QPDF_SEEDS = [
    ("qpdf-objstm.pdf", ["--object-streams=generate"]),
    ("qpdf-linearized.pdf", ["--linearize", "--object-streams=generate"]),
    ("qpdf-rc4-40.pdf", ["--allow-weak-crypto", "--encrypt", "", "owner", "40", "--"]),
    ("qpdf-rc4-128.pdf", ["--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--"]),
    ("qpdf-aes128-objstm.pdf", ["--object-streams=generate", "--encrypt", "", "owner", "128", "--use-aes=y", "--"]),
    ("qpdf-aes256-r5.pdf", ["--allow-weak-crypto", "--encrypt", "", "owner", "256", "--force-R5", "--"]),
    ("qpdf-aes256-r6-objstm.pdf", ["--object-streams=generate", "--encrypt", "", "owner", "256", "--"]),
    ("qpdf-user-password.pdf", ["--encrypt", "secret", "owner", "256", "--"]),
]


def pdf_qpdf_seeds():
    """Writes the qpdf seeds that are missing, when qpdf is installed (a
    developer tool, not a build dependency). A seed that exists is kept:
    qpdf draws fresh salts for every AES-256 file, so writing it again would
    change it on every run; delete a seed to have it made anew."""
    qpdf = shutil.which("qpdf")
    folder = os.path.join(ROOT, "corpus", "docinfo_pdf")
    missing = [(n, a) for n, a in QPDF_SEEDS if not os.path.exists(os.path.join(folder, "seed-" + n))]
    if not missing:
        return
    if qpdf is None:
        print("qpdf not installed: seeds not made:", ", ".join(n for n, _ in missing))
        return
    with tempfile.TemporaryDirectory() as tmp:
        base = os.path.join(tmp, "base.pdf")
        with open(base, "wb") as f:
            f.write(pdf_qpdf_base())
        for name, args in missing:
            out = os.path.join(tmp, name)
            # Exit status 3: written, with warnings.
            done = subprocess.run([qpdf, base, *args, out])
            if done.returncode not in (0, 3):
                raise SystemExit("qpdf failed for " + name)
            with open(out, "rb") as f:
                put("docinfo_pdf", name, f.read())


def ogg_page(data, granule, seq, flags=0):
    lacing = b"\xFF" * (len(data) // 255) + bytes([len(data) % 255])
    return (b"OggS\0" + bytes([flags]) + struct.pack("<q", granule) + le32(3) + le32(seq) + le32(0)
            + bytes([len(lacing)]) + lacing + data)


def pdf_update_sync_flush():
    # A classic section, then an update whose cross-reference stream ends in
    # a sync flush (no final block).
    pdf = PdfOut(b"1.6")
    obj, offs = pdf.obj, pdf.offs
    obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    obj(2, b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
    obj(3, b"<< /Type /Page /Parent 2 0 R >>")
    obj(4, b"<< /Type /Page /Parent 2 0 R >>")
    obj(5, b"<< /Title (Before) >>")
    prev = len(pdf.out)
    pdf.out += b"xref\n0 6\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % offs[n] for n in range(1, 6))
    pdf.out += b"trailer\n<< /Size 6 /Root 1 0 R /Info 5 0 R >>\nstartxref\n%d\n%%%%EOF\n" % prev
    obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    obj(6, b"<< /Title (After) >>")
    out = pdf.out
    xref_pos = len(out)
    offs[7] = xref_pos
    rows = [bytes([0, 0, 0, 0, 0xFF])] + [bytes([1]) + struct.pack(">I", offs[n])[1:] + b"\0" for n in range(1, 8)]
    z = zlib.compressobj()
    data = z.compress(b"".join(rows)) + z.flush(zlib.Z_SYNC_FLUSH)
    out += (b"7 0 obj\n<< /Type /XRef /Size 8 /W [1 3 1] /Root 1 0 R /Info 6 0 R /Prev %d /Filter /FlateDecode "
            b"/Length %d >>\nstream\n" % (prev, len(data)) + data
            + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % xref_pos)
    return out


def pdf_identity_strings():
    # Only attachments are encrypted (a password the empty one is not):
    # strings and streams under the Identity filter are plain.
    enc = (b"<< /Filter /Standard /V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /AESV2 /AuthEvent /EFOpen >> >> "
           b"/StmF /Identity /StrF /Identity /EFF /StdCF /O <" + b"7" * 64 + b"> /U <" + b"7" * 64 + b"> /P -4 >>")
    classic = pdf_classic()
    cut = classic.index(b"xref\n")
    out = classic[:cut] + b"6 0 obj\n" + enc + b"\nendobj\n"
    offsets = [int(line[:10]) for line in classic[cut:].split(b"\n")[3:8]] + [cut]
    xref = len(out)
    out += b"xref\n0 7\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += (b"trailer\n<< /Size 7 /Root 1 0 R /Info 5 0 R /Encrypt 6 0 R /ID [<00> <00>] >>\nstartxref\n%d\n%%%%EOF\n"
            % xref)
    return out


def stream_seeds():
    """Layouts that writers streaming or appending leave: sizes not filled
    in, headers on the first pages, tags written in front of tags, a missing
    moov, updates ended by a sync flush."""
    fmt = le16(1) + le16(2) + le32(44100) + le32(176400) + le16(4) + le16(16)
    put("audioinfo", "streamed.wav", b"RIFF" + le32(0xFFFFFFFF) + b"WAVEfmt " + le32(16) + fmt
        + b"data" + le32(0xFFFFFFFF) + b"\0" * 2000)
    put("audioinfo", "theora-page2.ogg", ogg_page(b"\x80theora" + b"\0" * 35, 0, 0, 2)
        + ogg_page(b"\x81theora" + le32(3) + b"enc" + le32(1) + le32(10) + b"TITLE=Film", 0, 1)
        + ogg_page(b"v" * 100, 99, 2, 4))
    put("audioinfo", "two-id3v2.mp3", id3v2([id3frame("TIT2", b"\x00First")])
        + id3v2([id3frame("APIC", b"\x00image/png\x00\x03\x00" + b"p" * 3000)]) + mpeg_frames(4))
    put("videoinfo", "no-moov.mp4", be32(16) + b"ftypisom" + be32(0x200) + be32(8) + b"free"
        + be32(8 + 2000) + b"mdat" + b"\0" * 2000)
    put("docinfo_pdf", "sync-flush-update.pdf", pdf_update_sync_flush())
    put("docinfo_pdf", "identity-strings.pdf", pdf_identity_strings())


def lnk():
    # Header, a LinkInfo with a local base path, no ID list.
    header = le32(0x4C) + bytes.fromhex("0114020000000000C000000000000046") + le32(0x02 | 0x80) + le32(0x20)
    header += b"\0" * 24 + le32(0) + le32(0) + le32(1) + le16(0) + b"\0" * 10
    path = b"C:\\Docs\\a.txt\0"
    info_header = 0x1C
    volume = le32(0x11) + le32(3) + le32(0) + le32(0x10) + b"\0"
    body = volume + path
    linkinfo = le32(info_header + len(body)) + le32(info_header) + le32(1) + le32(info_header) \
        + le32(info_header + len(volume)) + le32(0) + le32(0) + body
    return header + linkinfo + le32(0)


def long_texts():
    # A few KiB to 64 KiB in several encodings: multi-byte UTF-8 text, UTF-16
    # with and without mark, an 8-bit table, line breaks of every kind.
    line = "Stra\u00dfe, \u00c4rger und \u20ac 5 \u2014 \u041f\u0440\u0438\u0432\u0435\u0442 \U0001F600 ok"
    utf8 = "".join("%04d %s\r\n" % (i, line if i % 3 == 0 else "plain ASCII line of text") for i in range(200))
    utf16 = "".join("%04d text \u00e9\u00e8 %s\n" % (i, "\u4e2d\u6587" if i % 50 == 0 else "x") for i in range(700))
    breaks = ["\r\n", "\n", "\r", "\x0c", "\u0085", "\u2028"]
    mixed = "".join("line %d%s" % (i, breaks[i % len(breaks)]) for i in range(400))
    return {
        "long-utf8.txt": utf8.encode("utf-8"),
        "long-utf16le-bom.txt": ("\ufeff" + utf16).encode("utf-16-le"),
        "long-utf16be-nobom.txt": utf16[:3000].encode("utf-16-be"),
        "long-cp1252.txt": ("caf\u00e9 na\u00efve \u20ac r\u00e9sum\u00e9\r\n" * 150).encode("cp1252"),
        "long-mixed-breaks.txt": mixed.encode("utf-8"),
        "64k-ascii-late-utf8.txt": (b"ASCII only for a long stretch.\n" * 2047)[:65530] + "\u00e4\u20ac".encode("utf-8"),
    }


def main():
    copy("audioinfo", "cbr-id3v23-utf16.mp3", "vbr-xing-id3v24.mp3", "native.flac", "vorbis.ogg", "opus.opus",
         "speex.spx", "pcm.wav", "wavpack4.wv", "wma2.wma")
    put("audioinfo", "id3-frames.mp3", id3v2([id3frame("TIT2", b"\x00Title"), id3frame("TPE1", b"\x01\xFF\xFEA\x00"),
                                             id3frame("TRCK", b"\x003/9")]) + mpeg_frames(3))
    put("audioinfo", "ape-new.ape", b"MAC " + le16(3990) + le16(0) + le32(52) + le32(24) + b"\0" * 20 + b"\0" * 16
        + le16(2000) + le16(0) + le32(73728) + le32(5) + le32(2) + le16(16) + le16(2) + le32(44100) + b"m" * 64
        + ape_tag([("Title", "T"), ("Artist", "A"), ("Track", "2")]))
    put("audioinfo", "ape-old.ape", b"MAC " + le16(3930) + le16(2000) + le16(0) + le16(2) + le32(44100) + le32(0)
        + le32(0) + le32(2) + le32(5) + le32(0) + b"m" * 64)

    copy("pictureinfo", "jpeg-baseline.jpg", "jpeg-progressive.jpg", "png-rgb8.png", "bmp-topdown.bmp",
         "gif-anim3.gif", "gif87-single.gif", "tiff-le-2pages.tif", "tiff-be-2pages.tif", "icon-3.ico",
         "cursor.cur", "psd-rgb.psd", "pbm-ascii.pbm", "pbm-binary.pbm", "pgm-binary16.pgm", "pam-rgb.pam",
         "pfm-rgb.pfm", "webp-lossy.webp", "webp-lossless.webp", "webp-anim.webp")

    copy("videoinfo", "avi-mpeg4.avi", "mp4-isom.mp4", "mov-qt.mov", "3gp-3gp4.3gp", "flv-flv1.flv",
         "mkv-seekhead.mkv", "mkv-noseekhead.mkv", "webm-vp8.webm")

    put("docinfo_pdf", "classic.pdf", pdf_classic())
    put("docinfo_pdf", "xref-stream.pdf", pdf_xref_stream())
    pdf_qpdf_seeds()
    stream_seeds()

    core = ('<?xml version="1.0"?><cp:coreProperties xmlns:cp="x" xmlns:dc="d" xmlns:dcterms="t">'
            "<dc:title>Title</dc:title><dc:creator>Author</dc:creator><cp:keywords>a b</cp:keywords>"
            "<dcterms:created>2024-01-02T03:04:05Z</dcterms:created><cp:revision>3</cp:revision>"
            "</cp:coreProperties>")
    app = ("<Properties><Pages>2</Pages><Words>10</Words><Characters>50</Characters>"
           "<Application>Writer</Application><TotalTime>7</TotalTime></Properties>")
    put("docinfo_office", "small.docx", zip_bytes([("[Content_Types].xml", "<Types/>"), ("docProps/core.xml", core),
                                                   ("docProps/app.xml", app)]))
    meta = ('<office:document-meta><office:meta><dc:title>ODT title</dc:title><meta:initial-creator>Me'
            "</meta:initial-creator><meta:document-statistic meta:page-count=\"1\" meta:word-count=\"3\"/>"
            "<meta:editing-duration>PT1H2M3S</meta:editing-duration></office:meta></office:document-meta>")
    put("docinfo_office", "small.odt", zip_bytes([("mimetype", "application/vnd.oasis.opendocument.text"),
                                                  ("meta.xml", meta)], zipfile.ZIP_STORED))
    container = ('<container><rootfiles><rootfile full-path="OEBPS/content.opf"/></rootfiles></container>')
    opf = ("<package><metadata><dc:title>Book</dc:title><dc:creator>Writer</dc:creator><dc:language>de</dc:language>"
           "</metadata></package>")
    put("docinfo_office", "small.epub", zip_bytes([("mimetype", "application/epub+zip"),
                                                   ("META-INF/container.xml", container), ("OEBPS/content.opf", opf)]))
    put("docinfo_office", "small.rtf", "{\\rtf1\\ansi{\\info{\\title Title \\'e4}{\\author A}{\\creatim\\yr2024"
        "\\mo1\\dy2\\hr3\\min4}{\\nofpages2}{\\nofwords9}{\\edmins5}}Text}")
    put("docinfo_office", "small.html", '<html lang="de"><head><title>Page</title><meta name="author" content="A">'
        '<meta name="keywords" content="x, y"><meta charset="utf-8"></head><body>B</body></html>')

    put("attributes", "shortcut.lnk", lnk())
    put("attributes", "internet.url", "[InternetShortcut]\r\nURL=https://example.org/a?b=1\r\n")
    xmp = b'<x:xmpmeta><rdf:Description xmp:Rating="4"/></x:xmpmeta>'
    put("attributes", "rating.jpg", b"\xFF\xD8\xFF\xE1" + struct.pack(">H", 2 + 29 + len(xmp))
        + b"http://ns.adobe.com/xap/1.0/\0" + xmp + b"\xFF\xD9")
    put("attributes", "popm.mp3", id3v2([id3frame("POPM", b"a@b\0\xC4\0\0\0\x05")]) + mpeg_frames(1))
    put("attributes", "rating.mp4", be32(16) + b"ftypisom" + be32(0) + be32(8 + 8 + 8 + 12 + len(xmp)) + b"moov"
        + be32(8 + 8 + 12 + len(xmp)) + b"udta" + be32(8 + 12 + len(xmp)) + b"meta" + be32(0)
        + be32(8 + len(xmp)) + b"XMP_" + xmp)

    put("zip", "deflated.zip", zip_bytes([("a.txt", "hello hello hello"), ("docProps/core.xml", core)]))
    put("zip", "stored.zip", zip_bytes([("mimetype", "x"), ("A.TXT", "upper")], zipfile.ZIP_STORED))
    put("zip", "utf8-name.zip", zip_bytes([("\u00e4.txt", "umlaut")]))

    samples = {
        "ascii.txt": "Hello\r\nWorld\r\n",
        "utf8.txt": "Gr\u00fc\u00dfe \u20ac \U0001F600\nline\n",
        "utf8-bom.txt": "\ufeffmark\r\n",
        "utf7.txt": b"+/v8-Hi +AOQA9gD8- Mom +ZeVnLIqe-\r\n",
        "utf16le.txt": "\ufeffA\u00e4\U0001F600\r\n".encode("utf-16-le"),
        "utf16be-nobom.txt": "text \u00e4\u00f6 only\n".encode("utf-16-be"),
        "utf32le.txt": "\ufeffw\u00e4\n".encode("utf-32-le"),
        "utf32be.txt": "\ufeffw\u00e4\n".encode("utf-32-be"),
        "cp1252.txt": b"caf\xe9 \x80 \x81\r\n",
        "cp1251.txt": "\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440\r\n".encode("cp1251"),
        "mixed-breaks.txt": b"a\rb\nc\r\nd\x0ce\xc2\x85f\xe2\x80\xa8g",
        "binary.bin": b"\x00\x01\x02text\x00",
        # UTF-16 whose zero bytes look like UTF-32; UTF-8 a guess would lose.
        "utf16le-like-utf32.txt": "\U0001F600 a\n".encode("utf-16-le"),
        "utf8-no-character.txt": b"over\xc0\xaflong \xed\xa0\x80 \xf4\x90\x80\x80\n",
    }
    for name, data in samples.items():
        put("textload", name, data)
        put("textinfo", name, data)
        put("conversion", name, data)
    # Longer texts, so that the vector paths run over many blocks before
    # they meet the first character that is not ASCII.
    for name, data in long_texts().items():
        put("textload", name, data)
    put("kernels", "utf8.txt", long_texts()["long-utf8.txt"][:3000])
    put("kernels", "utf16le.txt", long_texts()["long-utf16le-bom.txt"][:2000])
    put("kernels", "ascii-then-high.txt", b"x" * 200 + b"\xc3\xa4" + b"y" * 100 + b"\xf0\x9f\x98\x80\n")

    put("checksums", "empty.bin", b"")
    put("checksums", "abc.txt", "abc")
    put("checksums", "blocks.bin", bytes(range(256)) * 4 + b"tail")
    put("checksums", "text.txt", long_texts()["long-utf8.txt"][:1500])

    put("csv", "quoted.csv", 'a,"b,c","d""e"\r\n1,"multi\nline",3\r\n,,\r\n')
    put("csv", "semicolon.csv", "name;value\r\nx;1,5\r\n")
    put("csv", "tabs.tsv", "a\tb\tc\n'q\tq'\t2\t3\n")

    put("markup", "html.html", "div.c > p, #id\n<!DOCTYPE html><html><body><div class=\"c x\"><p id=id>one<br>two"
        "</p><p>three</p></div><!-- c --><script>if (a < b) {}</script></body></html>")
    put("markup", "xml.xml", "item[type=a] ~ item\n<?xml version=\"1.0\"?><list><item type=\"a\">1</item>"
        "<item type=\"b\"/><![CDATA[<x>]]><item>3</item></list>")
    put("markup", "broken.html", "a:empty + b\n<a><b>unclosed <i>tags</a></b> stray </x> < text <c d='>'>")

    put("ini_options", "settings.ini", "# comment\r\n[Options]\r\nActionTextReplace=1\r\nTextReplaceSearchFor=e\r\n"
        "TextReplaceReplaceWith=E\\r\\nx\r\nActionLinesDeleteLines=1\r\nLinesDeleteLinesLineNumbers=2,4-5\r\n"
        "LinesDeleteLinesLineNumbersOn=1\r\n\r\n[Other|child]\r\nkey=va\\\\rlue\r\n")
    put("ini_options", "csv-options.ini", "[Options]\r\nActionCSVTrim=1\r\nCSVSeparatorFieldsRead=;\r\n"
        "CSVTrimLeftAllColumns=1\r\nCSVTrimLeftAllLines=1\r\nTextWritingType=wtUpperCase\r\n"
        "ActionTextCounter=1\r\nTextCounterIncrement=2\r\n")

    put("actionlist", "text.txt", "REPLACE e E\nDELETE \"l\" -c\nTRIM\nPREPEND \">\\t\"\nINSERT X 3\n")
    put("actionlist", "lines.txt", "DELETE_LINES 2,4\nSWAP_LINES 1:3\nTRIM_LINES ALL\nREPLACE_IN_LINES ALL a b -r\n"
        "INSERT_IN_LINES 1-2 \"<\" 2\n")
    put("actionlist", "csv.txt", "DELETE_COLUMNS 2\nREPLACE_IN_CSV ALL:1 p P -c\nTRIM_IN_CSV ALL:ALL\n"
        "APPEND_IN_CSV 1:2 !\n")
    put("actionlist", "xml.txt", "REPLACE_IN_XML_INNERTEXTS b.c X\nDELETE_IN_XML_TAGNAMES a\n"
        "REPLACE_IN_XML_TAGNAMES * B\nDELETE_IN_XML_INNERTEXTS b o\n")

    put("translit", "simple.txt", "#CASE_BOTH\na b\nsch sh b\nst \u0161t e\n\u00e4 ae\n#STEP2\nae \u00e4 m\n")
    put("translit", "cyrillic.txt", "#RTL\n\u041f P\n\u0440 r\n\u0438 i\n\u0432 v\n\u0435 e\n\u0442 t\n")

    put("placeholders", "dates.txt", "%YYYY%-%MM%-%DD% %HH:MM:SS% %date% %size% %size-kb-2% %00num% %abs0num%")
    put("placeholders", "path.txt", "%filename% %name%.%ext% in %path% %folder1% %folder-1%\0/a/b c/d.e.txt")

    put("regex", "groups.txt", "(\\w+)@(\\w+)\\.com\nmail me at user@example.com or x@y.com")
    put("regex", "unicode.txt", "[\u00e4\u00f6\u00fc]+|\\d{2,}\nGr\u00fc\u00dfe 1234 \u00e4\u00e4")
    put("regex", "empty-match.txt", "x*\nabc\u00e4")
    put("regex", "lookaround.txt", "(?i)(?<=a)B(?!c)\naBd abc ab")

    # Number lists: a switch byte (1 sort, 2 unique, 4/8/12 offset -1, 1, next
    # four bytes), then the list.
    put("numberlist", "plain.txt", b"\x00" + b"1,3;5-9")
    put("numberlist", "sorted-unique.txt", b"\x07" + b" 9-5 ; 3,1,3, x, -4 - -2,2147483646-2147483647")
    put("numberlist", "offset.txt", b"\x0e" + struct.pack("<i", -2147483647) + b"8-12,1-3;4,2-2,9-10")
    put("numberlist", "huge-range.txt", b"\x03" + b"7,1-2000000000;-2000000000-2000000000,3")
    put("numberlist", "many-unique.txt", b"\x02" + ",".join(str(i % 40) for i in range(90)).encode())

    put("webtext", "url.txt", "a b?c=d&e=%C3%A4 %4 %G1 %+1 \u00e4 *-.@_ %")
    put("webtext", "entities.txt", "&amp;lt; &#65;&#x41;&#X41; &#x; &#0; &xyz; &AMP; &nbsp; a&b&lt; AT&T &"
        " <\u00e9> \u00a0 \U0001F600 ' &#$41; &#%1000001; &#-5;")
    put("webtext", "links.txt", "see www.example.org/page?a=1&b=2#top and https://www.x.com or http://www.y.de/p"
        " file.txt 1.05 mail me@example.com, <b>bold</b> a<b a>b")

    # Big numbers: base B, base C and factor as bytes (base = 2 + byte % 61),
    # then two number texts.
    put("bignumbers", "hex-digest.txt", bytes([14, 8, 3]) + b"d41d8cd98f00b204e9800998ecf8427e\n" + b"ff" * 20)
    put("bignumbers", "base62.txt", bytes([60, 34, 255]) + b"Zz09aA\n  007  ")
    put("bignumbers", "malformed.txt", bytes([8, 8, 0]) + b" 1 2-z\x00#\n1z")
    put("bignumbers", "binary.txt", bytes([0, 61, 1]) + b"1" * 128 + b"\n" + b"0" * 5 + b"1")

    # Dates: eight bytes of a date-time value (also the seconds of a
    # duration), then a text and, after a new line, a format.
    put("dates", "stamp.txt", struct.pack("<d", 45356.5) + b"20240305070809")
    put("dates", "iso.txt", struct.pack("<d", -1.25) + b" 2024-03-05T07:08:09 ")
    put("dates", "format.txt", struct.pack("<d", 61.25) + b"5.3.2024 7:08\nd.m.yyyy hh:nn")
    put("dates", "bad.txt", struct.pack("<d", float("nan")) + b"202413\ndd-d mm yyyy")
    put("dates", "edge.txt", struct.pack("<d", 2958465.99999) + b"9999-12-31 23:59:59")

    # File lists name the files the target places beside them (a.txt, "b c.txt",
    # .hidden, sub/c.txt, back.filelist, which names the list back).
    put("filelist", "utf8.filelist", "a.txt\r\nb c.txt\r\nsub/c.txt\r\n")
    put("filelist", "utf8-bom-lf.txt", "\ufeffa.txt\n  sub/c.txt\t\n\nsub\nmissing.txt\n.hidden\n")
    put("filelist", "utf16le-bom.filelist", "\ufeffa.txt\r\nb c.txt\r\n".encode("utf-16-le"))
    put("filelist", "utf16be-cr.filelist", "\ufeffsub/c.txt\ra.txt\r".encode("utf-16-be"))
    put("filelist", "ansi.filelist", b"a.txt\r\nGr\xfc\xdfe.txt\r\n")
    put("filelist", "chain.filelist", "back.filelist\r\nin.filelist\r\na.txt\r\n")

    # Settings files as the program saves them: the start settings with the
    # defaults (window size included) and a profile with other choices.
    put("settings", "start.qvs", """\
[storage]
folder=<keep>
name=%name%-1
format=<keep>
overwrite_file=0
delete_original_file=0
open_file_after_creating=0
save_only_in_case_of_change=0
[linebreaks]
active=0
open=0
import=2
export=3
[encoding]
active=0
open=0
import=2
export=3
bom=keep
[filelist]
filter_name=
filter_name_matchcase=0
filter_name_regex=1
filter_extension=
subdirectories=1
hiddenfiles=0
filtersinglefiles=0
initialdir_search=/home/user
onlytextfiles=1
columns=numbering=0|name=1|folder=0|ext=1|type=0|status=1|text_encoding=1|text_bom=1|text_linebreaktype=1|text_linecount=0|text_charcount=0|text_wordcount=0|size=1|date_created=0|date_modified=0|date_accessed=0|attribute_hidden=0|attribute_readonly=0|path=1|dyn0=1|checksum_md5=0|checksum_crc32=0|checksum_crc32b=0
columnwidths=status=160
[settings]
autosave=0
location=0
windowsize=1
[windowsize]
maximized=1
top=-2
left=-2
width=1212
height=674
state_storage=1
ratio_horizontal=47
""".replace("\n", "\r\n"))
    put("settings", "profile.qvs", """\
[storage]
folder=converted
name=%name%
format=<keep>
overwrite_file=1
delete_original_file=0
open_file_after_creating=0
save_only_in_case_of_change=0
[linebreaks]
active=1
open=0
import=2
export=3
[encoding]
active=1
open=0
import=2
export=3
bom=no
[filelist]
filter_name=
filter_name_matchcase=0
filter_name_regex=1
filter_extension=TXT-CSV
subdirectories=0
hiddenfiles=0
filtersinglefiles=0
initialdir_search=/home/user
onlytextfiles=1
columns=name=1|size=1|path=1|ext=1|type=0|date_modified=0|date_accessed=0|date_created=0|folder=0|numbering=0|status=1|text_encoding=1|text_bom=1|text_linebreaktype=1|text_linecount=0|text_charcount=0|text_wordcount=0|attribute_hidden=0|attribute_readonly=0|checksum_md5=0|checksum_crc32=0|checksum_crc32b=0|dyn0=1
[settings]
autosave=1
location=0
windowsize=0
""".replace("\n", "\r\n"))

    # Command lines: the first byte chooses line-separated parameters (even)
    # or the NUL-separated block a second start hands over (odd).
    put("cmdline", "batch-in-place.txt", "\0-batch\nfuzz\nenc=UTF-8\nlb=LF")
    put("cmdline", "batch-to-folder.txt",
        "\0-batch\nfuzz\nsave-folder=fuzz-utf8\nkeep-subdirs=1\nenc=UTF-8\nlb=LF\nbom=keep")
    put("cmdline", "batch-filters.txt",
        "\0-cl\nREADME.md\nfilter-ext=txt-csv\nfilter-name=^seed-.*$\nfilter-name-regex=1\n"
        "search-subdirs=0\nsave=out/%name%-utf8.txt\nenc-read=auto\nlb-read=CRLF")
    put("cmdline", "refused.txt", "\0-batch\nenc=FOO\nnothere\nLB=CRLF")
    put("cmdline", "window.txt", "\0README.md\nfuzz/\n-hide\nsettings.qvs")
    put("cmdline", "handover.bin", "\1-batch\0README.md\0enc=UTF-16LE\0bom=yes\0\0")

    # Paths whose case a run folds: folders that differ only in case, ß
    # beside SS, Turkish i's and NFD, malformed bytes, Greek and a letter
    # outside the Basic Multilingual Plane.
    put("casefold", "folders", b"src/Docs/a.txt")
    put("casefold", "sharp-s", "STRASSE/stra\u00dfe.txt".encode())
    put("casefold", "turkish-nfd", "\u0130 I \u0131 i/e\u0301.txt".encode())
    put("casefold", "malformed", b"A\xff/\xc3/\xe2\x84\xaa")
    put("casefold", "greek-deseret", "\u03a3\u03b1\u03c2/\U00010400".encode())


if __name__ == "__main__":
    main()
