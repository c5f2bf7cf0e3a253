"""rfxdump -f html read back with Python's XML parser: the head's facts, the
field table, every record's row and cells against the CSV of the same
file, escaping of markup and control characters, damaged values under each
--on-damage mode, --with-location and standard input.

    html_document_test.py RFXDUMP MAKE_DOCUMENT_DATABASES SOURCE_DIR
"""
import csv
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path

XHTML = "{http://www.w3.org/1999/xhtml}"
RFXDUMP, MAKE_DATABASES, SOURCE = sys.argv[1], sys.argv[2], Path(sys.argv[3])
SAMPLE = SOURCE / "samples" / "contacts.rfx"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(*arguments, stdin=None):
    return subprocess.run([RFXDUMP, *map(str, arguments)], stdin=stdin, capture_output=True)


class Document:
    """An HTML output parsed as XML."""

    def __init__(self, html):
        self.root = ElementTree.fromstring(html)
        head = self.root.find(XHTML + "head")
        self.title = head.find(XHTML + "title").text
        self.meta = {}
        for meta in head.iter(XHTML + "meta"):
            if "name" in meta.attrib:
                self.meta.setdefault(meta.get("name"), []).append(meta.get("content"))
        tables = {table.get("class"): table for table in self.root.iter(XHTML + "table")}
        self.fields = [[cell.text or "" for cell in row]
                       for row in tables["fields"].find(XHTML + "tbody")]
        records = tables["records"]
        self.header = [cell.text for cell in records.find(XHTML + "thead").iter(XHTML + "th")]
        self.rows = list(records.find(XHTML + "tbody"))

    def one(self, name):
        return self.meta[name][0]

    def numbers(self):
        return [int(row.get("data-record")) for row in self.rows]

    def texts(self):
        return [[cell.text or "" for cell in row] for row in self.rows]


def html_of(*arguments, stdin=None, status=0):
    result = run("-f", "html", *arguments, stdin=stdin)
    check(result.returncode == status,
          f"{arguments}: exit {result.returncode}: {result.stderr.decode(errors='replace')}")
    return Document(result.stdout), result.stderr.decode()


def csv_of(*arguments):
    rows = list(csv.reader(io.StringIO(run(*arguments).stdout.decode(), newline="")))
    return rows[0], rows[1:]


def test_sample():
    document, _ = html_of(SAMPLE)
    header, records = csv_of(SAMPLE)
    check(document.title == "contacts.rfx", f"title {document.title}")
    check(document.meta["database:table_name"] == ["contacts"], document.meta)
    check(document.meta["database:row_count"] == [str(len(records))], document.meta)
    check(document.meta["database:column_count"] == [str(len(header))], document.meta)
    check(document.meta["database:column_name"] == header, document.meta)
    check(document.meta["zazid:encoding"] == ["CP437"], document.meta)
    check(document.meta["zazid:encoding_certain"] == ["true"], document.meta)
    check(document.meta["zazid:damaged_values"] == ["0"], document.meta)
    check([field[0] for field in document.fields] == header, document.fields)
    check(document.fields[3][1:] == ["number", "10"], document.fields)
    check(document.header == header, document.header)
    # Numbers, dates and texts as rfxdump spells them; long texts whole,
    # their line breaks and tabs kept.
    check(document.numbers() == list(range(1, len(records) + 1)), document.numbers())
    check(document.texts() == records, "the sample's cells differ from its CSV")
    check(any("\n" in cell for row in records for cell in row), "no line break in the sample")

    copied = Path(tempfile.mkdtemp()) / "a<b&\"c'\u00e9.rfx"
    shutil.copy(SAMPLE, copied)
    named, _ = html_of(copied)
    check(named.title == copied.name, f"title of {copied.name}: {named.title}")
    shutil.rmtree(copied.parent)

    from_stdin, _ = html_of("-", stdin=open(SAMPLE, "rb"))
    check(from_stdin.title == "standard input", from_stdin.title)
    check(from_stdin.texts() == records, "the sample from standard input differs")


def test_escaping(databases):
    document, _ = html_of(databases / "markup.rfx")
    expected = [
        ["<b>Fish & \"Chips\"</b> 'n' >", "line one\r\nline two\nline three"],
        ["bell\u2407 escape\u241b tab\t", "nul\u2400here"],
        ["]]> &amp; <!-- -->", "\u2401\u241f end"],
    ]
    check(document.texts() == expected, f"escaped texts: {document.texts()}")
    check(document.meta["database:column_name"] == ["TEXT", "<N&\"B'>"], document.meta)
    check(document.header == ["TEXT", "<N&\"B'>"], document.header)

    # A file name that is not UTF-8, or holds a noncharacter, still titles
    # a well-formed document.
    odd = databases / os.fsdecode(b"odd\xff\xef\xbf\xbe.rfx")
    shutil.copy(databases / "markup.rfx", odd)
    named, _ = html_of(odd)
    check(named.title == "odd\ufffd\ufffd.rfx", f"title {named.title!r}")


def test_damage(databases):
    damaged = databases / "damaged.rfx"
    reason = "the long text's block is not in the file"
    for mode, numbers, values in [("mark", [1, 2, 3, 4], 2), ("skip", [1, 3], 2), ("stop", [1], 1)]:
        document, errors = html_of("--on-damage", mode, damaged, status=1)
        check(document.numbers() == numbers, f"{mode}: rows {document.numbers()}")
        check(document.meta["database:row_count"] == [str(len(numbers))], f"{mode}: {document.meta}")
        check(document.meta["zazid:damaged_values"] == [str(values)], f"{mode}: {document.meta}")
        summary = re.search(r"(\d+) damaged values?", errors)
        check(summary is not None and int(summary.group(1)) == values, f"{mode}: {errors}")
    document, _ = html_of(damaged, status=1)
    for row in document.rows:
        note = row[2]
        if row.get("data-record") in ("2", "4"):
            check(note.get("class") == "damaged" and note.get("title") == reason,
                  f"record {row.get('data-record')}: {note.attrib}")
        else:
            check(note.get("class") is None and note.text, f"record {row.get('data-record')}")
    check([row[0].text for row in document.rows][3] == "Desmond Marrowbone", "a damaged record's name")

    located, _ = html_of("--with-location", damaged, status=1)
    check(located.header[-3:] == ["_record", "_block", "_offset"], located.header)
    check(located.meta["database:column_count"] == ["6"], located.meta)
    check([int(row[3].text) for row in located.rows] == located.numbers(), "the _record cells")


def test_code_page(databases):
    for options in (["--encoding", "CP866"], []):
        document, _ = html_of(*options, databases / "letters.rfx")
        check(document.meta["zazid:encoding"] == ["CP866"], document.meta)
        check(document.meta["zazid:encoding_certain"] == ["true"], document.meta)
        check(document.texts()[1][1] == "Владивосток", document.texts())
    raw = run("-f", "html", "-e", "raw", databases / "letters.rfx")
    check(raw.returncode == 2 and b"Unicode" in raw.stderr, raw.stderr)


def main():
    scratch = Path(tempfile.mkdtemp())
    try:
        subprocess.run([MAKE_DATABASES, scratch], check=True)
        test_sample()
        test_escaping(scratch)
        test_damage(scratch)
        test_code_page(scratch)
    finally:
        shutil.rmtree(scratch)
    for failure in failures:
        print("FAILED:", failure)
    print("html documents:", "ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
