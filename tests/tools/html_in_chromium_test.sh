#!/usr/bin/env bash
# The sample's HTML rendered by a real browser (Debian's headless chromium):
# the DOM it builds holds a row for every record and a cell for every value,
# each cell's text the CSV's; and a screenshot of the top of the page is a
# PNG (docs/html-view.png is made the same way, see README).
#   html_in_chromium_test.sh RFXDUMP SOURCE_DIR
set -euo pipefail
rfxdump=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$rfxdump" -q -f html -o "$scratch/contacts.html" "$source/samples/contacts.rfx"
"$rfxdump" -q -o "$scratch/contacts.csv" "$source/samples/contacts.rfx"

# A profile of its own, nothing fetched from the network, no sandbox only
# where it cannot run (as root).
browser=(chromium --headless --disable-gpu --disable-quic --no-first-run
         --disable-background-networking --disable-component-update --disable-sync
         --user-data-dir="$scratch/profile")
[[ $(id -u) -ne 0 ]] || browser+=(--no-sandbox)

"${browser[@]}" --dump-dom "file://$scratch/contacts.html" >"$scratch/dom.html" 2>"$scratch/chromium.log" ||
    { echo "chromium failed:"; cat "$scratch/chromium.log"; exit 1; }
/usr/bin/python3 - "$scratch/dom.html" "$scratch/contacts.csv" <<'PYTHON'
import csv, sys
from html.parser import HTMLParser

class Rows(HTMLParser):
    """The records table's rows as the browser's DOM has them."""
    def __init__(self):
        super().__init__()
        self.in_records = False
        self.rows, self.cell = [], None
    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if tag == "table" and attributes.get("class") == "records":
            self.in_records = True
        elif self.in_records and tag == "tr" and "data-record" in attributes:
            self.rows.append((int(attributes["data-record"]), []))
        elif self.in_records and tag == "td" and self.rows:
            self.cell = []
    def handle_endtag(self, tag):
        if tag == "table":
            self.in_records = False
        elif tag == "td" and self.cell is not None:
            self.rows[-1][1].append("".join(self.cell))
            self.cell = None
    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)

parser = Rows()
parser.feed(open(sys.argv[1], encoding="utf-8").read())
records = list(csv.reader(open(sys.argv[2], encoding="utf-8", newline="")))[1:]
numbers = [number for number, _ in parser.rows]
if numbers != list(range(1, len(records) + 1)):
    sys.exit(f"the DOM's records: {numbers}")
for (number, cells), record in zip(parser.rows, records):
    if cells != record:
        sys.exit(f"record {number}: the DOM has {cells}, the CSV {record}")
print(f"chromium's DOM: {len(records)} records, every cell")
PYTHON

"${browser[@]}" --hide-scrollbars --window-size=1280,800 --screenshot="$scratch/top.png" \
    "file://$scratch/contacts.html" >/dev/null 2>>"$scratch/chromium.log" ||
    { echo "chromium took no screenshot:"; cat "$scratch/chromium.log"; exit 1; }
[[ $(head -c 8 "$scratch/top.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
    { echo "the screenshot is not a PNG"; exit 1; }
echo "html in chromium ok"
