#!/usr/bin/env bash
# Recoll and Xapian Omega index a folder of databases through the handlers
# installed under share/zazid (from a scratch prefix), with configuration
# and indexes in temporary directories only. The folder holds the sample, a
# database in code page 866 and a damaged one (make_document_databases) and
# a plain text file. Each query is a value that occurs in one record of one
# file, and finds that file and no other: a name, a word of a long text, a
# Cyrillic place, and the names in a damaged database (indexed with its
# whole records). A file that is no database is refused by the handler and
# the engines go on.
#   search_engines_test.sh BUILD_DIR SOURCE_DIR MAKE_DOCUMENT_DATABASES
set -euo pipefail
build=$1
source=$2
make_databases=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
share=$prefix/share/zazid
docs=$scratch/docs

cmake --install "$build" --prefix "$prefix" >/dev/null
"$make_databases" "$scratch/made"
mkdir -p "$docs"
cp "$source/samples/contacts.rfx" "$scratch/made/letters.rfx" "$scratch/made/damaged.rfx" "$docs/"
echo "a plain text file that names none of the values" >"$docs/readme.txt"
# A file that is no database at all: the handler refuses it, the engine goes on.
echo "not a database" >"$docs/garbage.rfx"
# Each file's code page is found from its texts: the Cyrillic database's is
# code page 866, the sample's a Western one.
unset ZAZID_ENCODING ZAZID_FILTER ZAZID_RFXDUMP

# query ENGINE WORD EXPECTED: the files the engine finds for WORD, one name a line.
queries=("Lindqvist contacts.rfx" "excursions contacts.rfx" "Владивосток letters.rfx"
         "Marrowbone damaged.rfx" "Whitcombe damaged.rfx")
failed=0
expect() {
    local engine=$1 word=$2 expected=$3 found=$4
    if [[ $found != "$expected" ]]; then
        echo "$engine: \"$word\" found [${found//$'\n'/, }], expected [$expected]"
        failed=1
    fi
}

# ---- Recoll ------------------------------------------------------------------
export RECOLL_CONFDIR=$scratch/recoll
mkdir -p "$RECOLL_CONFDIR"
printf 'topdirs = %s\nnoaspell = 1\nloglevel = 2\n' "$docs" >"$RECOLL_CONFDIR/recoll.conf"
cat "$share/recoll/mimemap" >>"$RECOLL_CONFDIR/mimemap"
cat "$share/recoll/mimeconf" >>"$RECOLL_CONFDIR/mimeconf"
recollindex -z >"$scratch/recollindex.log" 2>&1 ||
    { echo "recollindex failed:"; cat "$scratch/recollindex.log"; exit 1; }
for query in "${queries[@]}"; do
    read -r word expected <<<"$query"
    found=$(recollq -b "$word" 2>/dev/null | sed -n 's|^file://.*/||p' | sort)
    expect recoll "$word" "$expected" "$found"
done

# ---- Xapian Omega ------------------------------------------------------------
omega=$scratch/omega
mkdir -p "$omega/databases" "$omega/log"
"$share/omindex-rfx" --db "$omega/databases/rfx" --url / "$docs" >"$scratch/omindex.log" 2>&1 ||
    { echo "omindex failed:"; cat "$scratch/omindex.log"; exit 1; }
printf 'database_dir %s\ntemplate_dir /usr/share/xapian-omega/templates\nlog_dir %s\n' \
    "$omega/databases" "$omega/log" >"$omega/omega.conf"
omega_query() {
    (cd "$omega" && OMEGA_CONFIG_FILE=$omega/omega.conf /usr/lib/cgi-bin/omega/omega \
         "P=$1" DB=rfx FMT=xml) | sed -n 's|^url="/\([^"]*\)".*|\1|p' | sort
}
for query in "${queries[@]}"; do
    read -r word expected <<<"$query"
    expect omega "$word" "$expected" "$(omega_query "$word")"
done

[[ $failed -eq 0 ]] || exit 1
echo "recoll and omega index .rfx files ok"
