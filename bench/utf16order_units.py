#!/usr/bin/env python3
"""Real text units for bench_utf16order corpus: mark-less UTF-16 read by content.
Writes NUL-separated UTF-8 units, each tagged "<source>\t<text>": every whole
text, every line (with its break) and every pair of lines of
  man  - man pages (roff sources) of the translated manual sets
  mo   - gettext catalogues' translations in /usr/share/locale
  qm   - Qt translations' strings
Units are de-duplicated per source."""
import gzip, os, struct, sys, glob

def units_of(text):
    yield text
    lines = text.splitlines(keepends=True)
    if len(lines) > 1:
        for l in lines: yield l
        for a, b in zip(lines, lines[1:]): yield a + b

def man_texts():
    for lang in ["ja", "zh_CN", "zh_TW", "ko", "ru", "uk", "de", "fr", "pl", "el"]:
        for p in glob.glob(f"/usr/share/man/{lang}/**/*", recursive=True):
            if not os.path.isfile(p) or os.path.islink(p): continue
            try:
                data = gzip.open(p).read() if p.endswith(".gz") else open(p, "rb").read()
                yield "man-" + lang, data.decode("utf-8")
            except Exception:
                continue

def mo_texts():
    for p in glob.glob("/usr/share/locale/*/LC_MESSAGES/*.mo"):
        lang = p.split("/")[4]
        try:
            d = open(p, "rb").read()
            magic = struct.unpack("<I", d[:4])[0]
            e = "<" if magic == 0x950412de else ">"
            n, _, toff = struct.unpack(e + "III", d[8:20])
            for i in range(n):
                ln, off = struct.unpack(e + "II", d[toff + 8 * i: toff + 8 * i + 8])
                for s in d[off:off + ln].split(b"\0"):
                    if s:
                        yield "mo-" + lang, s.decode("utf-8")
        except Exception:
            continue

def qm_texts():
    for p in glob.glob("/usr/share/qt6/translations/*.qm"):
        lang = os.path.basename(p).rsplit("_", 1)[-1][:-3]
        d = open(p, "rb").read()
        pos = 16
        while pos + 5 <= len(d):
            tag = d[pos]; ln = struct.unpack(">I", d[pos + 1:pos + 5])[0]; pos += 5
            sec = d[pos:pos + ln]; pos += ln
            if tag != 0x69: continue
            i = 0
            while i < len(sec):
                t = sec[i]; i += 1
                if t == 1: continue           # end of message
                if t == 3:                    # translation, UTF-16BE
                    l = struct.unpack(">I", sec[i:i + 4])[0]; i += 4
                    if l == 0xFFFFFFFF: continue
                    s = sec[i:i + l]; i += l
                    try: yield "qm-" + lang, s.decode("utf-16-be")
                    except Exception: pass
                elif t in (6, 7, 8):          # comment, context, source: bytes
                    l = struct.unpack(">I", sec[i:i + 4])[0]; i += 4 + l
                elif t == 5: i += 4           # obsolete hash
                elif t == 2: i += 4
                else: break

out = open(sys.argv[1], "wb")
count = 0
for gen in (man_texts, mo_texts, qm_texts):
    seen = set()
    for src, text in gen():
        if "\0" in text: continue
        for u in units_of(text):
            if u in seen: continue
            seen.add(u)
            out.write(src.encode() + b"\t" + u.encode("utf-8", "surrogatepass") + b"\0")
            count += 1
print(count, "units")
