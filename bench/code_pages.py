#!/usr/bin/python3
"""How well the code-page detection reads databases written in each code
page: a corpus of databases built from the iso-codes package's translations
(country, language, currency and region names; text the detection's letter
tables were not made from) encoded in each code page that serves the
language, in tiny (3-10 records), small (60) and medium (600) databases.
A file is decoded exactly when the code page chosen gives the same text as
the one it was written in; it is wrong in silence when it is not and the
choice was called certain.

    PYTHONPATH=build/default/python:build/default/tests/python \\
        /usr/bin/python3 bench/code_pages.py [--uchardet] [--files-per-size N]

--uchardet also measures libuchardet on the same texts."""
import argparse
import collections
import ctypes
import gettext
import os
import random
import sys
import tempfile
import unicodedata

import _zazid_testkit as testkit
from zazid import _library
import zazid._zazid as _zazid

LANGUAGE_PAGES = {
    "de": ["CP437", "CP850", "CP1252"], "fr": ["CP437", "CP850", "CP863", "CP1252"],
    "es": ["CP437", "CP850", "CP1252"], "it": ["CP437", "CP850", "CP1252"],
    "pt": ["CP850", "CP860", "CP1252"], "nl": ["CP850", "CP1252"],
    "sv": ["CP437", "CP850", "CP1252"], "fi": ["CP437", "CP850", "CP1252"],
    "da": ["CP850", "CP865", "CP1252"], "nb": ["CP850", "CP865", "CP1252"],
    "is": ["CP850", "CP861", "CP1252"],
    "pl": ["CP852", "CP1250"], "cs": ["CP852", "CP1250"], "sk": ["CP852", "CP1250"],
    "hu": ["CP852", "CP1250"], "hr": ["CP852", "CP1250"], "sl": ["CP852", "CP1250"],
    "ro": ["CP852", "CP1250"],
    "ru": ["CP866", "CP855", "CP1251"], "uk": ["CP1251"], "bg": ["CP866", "CP855", "CP1251"],
    "sr": ["CP855", "CP1251"], "mk": ["CP855", "CP1251"], "be": ["CP1251"],
    "tr": ["CP857", "CP1254"], "he": ["CP862"], "el": ["CP737", "CP869", "CP1253"],
    "lt": ["CP775", "CP1257"], "lv": ["CP775", "CP1257"], "et": ["CP775", "CP1257"],
}
DOMAINS = ["iso_3166-1", "iso_639-2", "iso_4217", "iso_3166-2", "iso_15924"]
SIZES = {"tiny": (3, 10), "small": (60, 60), "medium": (600, 600)}
FOLDED = str.maketrans({"\u0219": "\u015f", "\u021b": "\u0163", "\u0218": "\u015e", "\u021a": "\u0162"})
FIELDS = [{"name": "NAME", "type": testkit.TEXT, "width": 40},
          {"name": "REGION", "type": testkit.TEXT, "width": 40},
          {"name": "NOTES", "type": testkit.LONG_TEXT}]


def names(language):
    texts = []
    for domain in DOMAINS:
        path = f"/usr/share/locale/{language}/LC_MESSAGES/{domain}.mo"
        if not os.path.exists(path):
            continue
        with open(path, "rb") as f:
            catalog = gettext.GNUTranslations(f)._catalog
        texts += sorted(v for k, v in catalog.items() if k and isinstance(v, str) and v != k)
    return [unicodedata.normalize("NFC", t).translate(FOLDED) for t in texts]


def encodable(texts, code_page):
    kept = []
    for text in texts:
        try:
            data = text.encode(code_page.lower())
        except UnicodeEncodeError:
            continue
        if len(data) <= 120:
            kept.append(data)
    return kept


def records_of(texts, count, rng):
    chosen = [rng.choice(texts) for _ in range(count * 2)]
    return [[chosen[2 * i], chosen[2 * i + 1], chosen[2 * i] + b", " + chosen[2 * i + 1]]
            for i in range(count)]


def same_text(records, written, chosen):
    try:
        return all(v.decode(written.lower()) == v.decode(chosen.lower()) for r in records for v in r)
    except (UnicodeDecodeError, LookupError):
        return False


class Uchardet:
    NAMES = {"WINDOWS-1250": "CP1250", "WINDOWS-1251": "CP1251", "WINDOWS-1252": "CP1252",
             "WINDOWS-1253": "CP1253", "WINDOWS-1254": "CP1254", "WINDOWS-1257": "CP1257",
             "IBM852": "CP852", "IBM855": "CP855", "IBM866": "CP866", "IBM865": "CP865",
             "IBM862": "CP862", "IBM437": "CP437", "IBM850": "CP850", "CP737": "CP737",
             "CP869": "CP869", "IBM857": "CP857", "IBM775": "CP775"}

    def __init__(self):
        lib = ctypes.CDLL("libuchardet.so.0")
        lib.uchardet_new.restype = ctypes.c_void_p
        lib.uchardet_handle_data.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
        lib.uchardet_data_end.argtypes = [ctypes.c_void_p]
        lib.uchardet_get_charset.argtypes = [ctypes.c_void_p]
        lib.uchardet_get_charset.restype = ctypes.c_char_p
        lib.uchardet_delete.argtypes = [ctypes.c_void_p]
        self.lib = lib

    def detect(self, records):
        data = b"\n".join(v for r in records for v in r)
        handle = self.lib.uchardet_new()
        self.lib.uchardet_handle_data(handle, data, len(data))
        self.lib.uchardet_data_end(handle)
        name = self.lib.uchardet_get_charset(handle).decode()
        self.lib.uchardet_delete(handle)
        return self.NAMES.get(name.upper(), name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files-per-size", type=int, default=8)
    parser.add_argument("--uchardet", action="store_true")
    parser.add_argument("--seed", type=int, default=20)
    parser.add_argument("--show-wrong", action="store_true")
    parser.add_argument("--show-uncertain", action="store_true")
    parser.add_argument("--leads", action="store_true", help="count silent and uncertain files by threshold")
    parser.add_argument("--only", help="LANGUAGE:CODEPAGE:SIZE to build and keep at --keep")
    parser.add_argument("--keep", help="a directory to keep the wrong files in")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    filter_path = _library.filter_path()
    uchardet = Uchardet() if args.uchardet else None
    tally = collections.defaultdict(collections.Counter)
    leads = []
    closest = collections.Counter()
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "db.rfx")
        for language, pages in LANGUAGE_PAGES.items():
            texts = names(language)
            for page in pages:
                usable = encodable(texts, page)
                if len(usable) < 20:
                    print(f"{language} {page}: only {len(usable)} texts", file=sys.stderr)
                    continue
                for size, (low, high) in SIZES.items():
                    for _ in range(args.files_per_size):
                        records = records_of(usable, rng.randint(low, high), rng)
                        data, _layout = testkit.build(FIELDS, records, exponent=4)
                        with open(path, "wb") as f:
                            f.write(data)
                        reader = _zazid.Reader(filter_path, path, "auto", 0, None, False, "mark", False)
                        choice = reader.code_page
                        exact = same_text(records, page, choice["encoding"])
                        leads.append((choice["lead"], exact, language, page, size))
                        if not choice["certain"]:
                            closest[(page, choice["encoding"], choice["runner_up"])] += 1
                            if args.show_uncertain:
                                other = choice["runner_up"].lower()
                                differing = sorted({(bytes([b]).decode(page.lower(), "replace"),
                                                     bytes([b]).decode(other, "replace"))
                                                    for r in records for v in r for b in v if b >= 0x80
                                                    if bytes([b]).decode(page.lower(), "replace") !=
                                                    bytes([b]).decode(other, "replace")})
                                print(f"uncertain {language} {page} {size} -> {choice['encoding']} vs "
                                      f"{choice['runner_up']} lead {choice['lead']:.1f} {differing}", file=sys.stderr)
                        row = tally[(page, size)]
                        row["files"] += 1
                        row["exact"] += exact
                        row["uncertain"] += not choice["certain"]
                        row["silent"] += not exact and choice["certain"]
                        if uchardet is not None:
                            row["uchardet"] += same_text(records, page, uchardet.detect(records))
                        if args.keep and not exact and choice["certain"]:
                            os.makedirs(args.keep, exist_ok=True)
                            with open(os.path.join(args.keep, f"{language}-{page}-{size}-{row['files']}.rfx"), "wb") as f:
                                f.write(data)
                        if args.show_wrong and not exact:
                            differing = sorted({(bytes([b]).decode(page.lower(), "replace"),
                                                 bytes([b]).decode(choice["encoding"].lower(), "replace"))
                                                for r in records for v in r for b in v if b >= 0x80
                                                if bytes([b]).decode(page.lower(), "replace") !=
                                                bytes([b]).decode(choice["encoding"].lower(), "replace")})
                            print(f"wrong: {language} {page} {size} -> {choice['encoding']} {differing} "
                                  f"certain={choice['certain']} {choice['candidates'][:3]}",
                                  file=sys.stderr)
    report(tally, uchardet is not None)
    if args.leads:
        for (page, chosen, runner_up), count in closest.most_common(25):
            print(f"uncertain: written {page}, chosen {chosen}, closest {runner_up}: {count}")
        for threshold in (4, 6, 8, 10, 12, 14, 16, 20):
            wrong = sum(1 for lead, exact, *_ in leads if not exact and lead >= threshold)
            uncertain = sum(1 for lead, exact, *_ in leads if lead < threshold)
            print(f"lead {threshold:3}: {wrong} wrong in silence, {uncertain} uncertain")


def report(tally, with_uchardet):
    header = f"{'code page':10} {'size':7} {'files':>5} {'exact':>7} {'uncertain':>9} {'silent':>6}"
    if with_uchardet:
        header += f" {'uchardet':>8}"
    print(header)
    totals = collections.Counter()
    by_size = collections.defaultdict(collections.Counter)
    for (page, size), row in sorted(tally.items(), key=lambda item: (item[0][0], list(SIZES).index(item[0][1]))):
        line = (f"{page:10} {size:7} {row['files']:5} {100 * row['exact'] / row['files']:6.1f}% "
                f"{row['uncertain']:9} {row['silent']:6}")
        if with_uchardet:
            line += f" {100 * row['uchardet'] / row['files']:7.1f}%"
        print(line)
        totals.update(row)
        by_size[size].update(row)
    for size, row in by_size.items():
        print(f"{'all':10} {size:7} {row['files']:5} {100 * row['exact'] / row['files']:6.1f}% "
              f"{row['uncertain']:9} {row['silent']:6}" +
              (f" {100 * row['uchardet'] / row['files']:7.1f}%" if with_uchardet else ""))
    print(f"{'all':10} {'all':7} {totals['files']:5} {100 * totals['exact'] / totals['files']:6.1f}% "
          f"{totals['uncertain']:9} {totals['silent']:6}" +
          (f" {100 * totals['uchardet'] / totals['files']:7.1f}%" if with_uchardet else ""))


if __name__ == "__main__":
    main()
