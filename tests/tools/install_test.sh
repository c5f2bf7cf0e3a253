#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks the installed layout the
# way its users meet it: rfxdump runs and finds its filter, pkg-config gives
# the flags, the host library is versioned and exports no test control, and a
# project of its own finds the package with find_package and reads a database
# through the C++ API.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(cd "$prefix" && ls -d lib*/ | head -n1)
libdir=${libdir%/}
for installed in bin/rfxdump "$libdir/libzazid_ori.so" include/zazid/filter.h \
                 include/zazid/output.h include/zazid/host_file.h \
                 "$libdir/libzazid_host.so" "$libdir/rfxdump/xlsx.so" "$libdir/rfxdump/sqlite.so" \
                 include/zazid/host/database.h \
                 "$libdir/pkgconfig/zazid.pc" "$libdir/pkgconfig/zazid-host.pc" \
                 "$libdir/cmake/zazid/zazidConfig.cmake"; do
    [[ -e $prefix/$installed ]] || { echo "not installed: $installed"; exit 1; }
done
# The Python package's files belong to the pip build's component only.
[[ ! -e $prefix/zazid ]] || { echo "a plain install created $prefix/zazid/"; exit 1; }

# rfxdump from the installed tree, with no help from the environment.
version=$(env -u ZAZID_FILTER -u LD_LIBRARY_PATH "$prefix/bin/rfxdump" --version)
grep -q "filter $prefix/$libdir/libzazid_ori.so" <<<"$version" ||
    { echo "rfxdump did not find the installed filter: $version"; exit 1; }
grep -q "ZAN_VER=" <<<"$version" || { echo "no version marker: $version"; exit 1; }
env -u ZAZID_FILTER "$prefix/bin/rfxdump" "$source/samples/contacts.rfx" |
    cmp - "$source/samples/contacts.csv"
# Workbooks and SQLite databases come from the installed modules, which
# rfxdump loads when asked; a start that writes neither binds neither library.
env -u ZAZID_FILTER "$prefix/bin/rfxdump" -q -f xlsx -o "$scratch/contacts.xlsx" \
    "$source/samples/contacts.rfx" || { echo "the installed rfxdump wrote no workbook"; exit 1; }
env -u ZAZID_FILTER "$prefix/bin/rfxdump" -q -f sqlite -o "$scratch/contacts.sqlite" \
    "$source/samples/contacts.rfx" || { echo "the installed rfxdump wrote no database"; exit 1; }
[[ $(head -c 15 "$scratch/contacts.sqlite") == "SQLite format 3" ]] ||
    { echo "the installed rfxdump wrote no SQLite database"; exit 1; }
linked=$(readelf -d "$prefix/bin/rfxdump" | grep -E 'NEEDED.*(sqlite|xlsxwriter|crypto)' || true)
[[ -z $linked ]] || { echo "rfxdump links what its modules should load:"; echo "$linked"; exit 1; }
# Without its module a SQLite output fails with the loader's reason and
# leaves no file, for one input and for several into one database.
mv "$prefix/$libdir/rfxdump/sqlite.so" "$scratch/sqlite.so"
for inputs in 1 2; do
    if env -u ZAZID_FILTER "$prefix/bin/rfxdump" -q -f sqlite -o "$scratch/missing.sqlite" \
           $(for _ in $(seq $inputs); do echo "$source/samples/contacts.rfx"; done) \
           2>"$scratch/missing.txt"; then
        echo "rfxdump wrote a database without its module"; exit 1
    fi
    grep -q "cannot load rfxdump's module .*sqlite.so" "$scratch/missing.txt" ||
        { echo "no reason for the missing module:"; cat "$scratch/missing.txt"; exit 1; }
    [[ ! -e $scratch/missing.sqlite ]] || { echo "a database was left without its module"; exit 1; }
done
mv "$scratch/sqlite.so" "$prefix/$libdir/rfxdump/sqlite.so"

# An empty RUNPATH entry stands for the current directory: the loader would
# take any library of the same name found there.
for program in "$build/bin/rfxdump" "$prefix/bin/rfxdump"; do
    runpath=$(readelf -d "$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    [[ ":$runpath:" != *::* ]] || { echo "$program has an empty RUNPATH entry: $runpath"; exit 1; }
done

# The filter is loaded, not linked: its package gives the headers and the path.
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
flags=$(pkg-config --cflags --libs zazid | xargs)
[[ $flags == "-I$prefix/include" ]] || { echo "pkg-config zazid gave: $flags"; exit 1; }
flags=$(pkg-config --cflags --libs zazid-host | xargs)
[[ $flags == "-I$prefix/include -L$prefix/$libdir -lzazid_host" ]] ||
    { echo "pkg-config zazid-host gave: $flags"; exit 1; }
for package in zazid zazid-host; do
    filter=$(pkg-config --variable=filter $package)
    [[ $filter == "$prefix/$libdir/libzazid_ori.so" ]] ||
        { echo "$package filter variable: $filter"; exit 1; }
done

# The host library: a versioned SONAME, and the C++ API and the five host
# services as its only exports.
host_library=$prefix/$libdir/libzazid_host.so
soname=$(readelf -d "$host_library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ $soname == libzazid_host.so.1 ]] || { echo "SONAME: $soname"; exit 1; }
exports=$(nm -D --defined-only --demangle "$host_library" | cut -d' ' -f3- | sed 's/@.*//')
foreign=$(grep -v -e '^zazid::host::' -e '^typeinfo .*zazid::host::' -e '^vtable for zazid::host::' \
               -e '^SYSNative\(Alloc\|Lock\|Unlock\|Free\)$' -e '^UTGetGlobalOption$' \
               -e '^ZAZID_HOST_1$' <<<"$exports" || true)
[[ -z $foreign ]] || { echo "libzazid_host exports more than its API:"; echo "$foreign"; exit 1; }
controls=$(grep -E 'Failure|BufferOption|ResetServices|ServiceCounts|Services\(|Instrumented|Fault' \
               <<<"$exports" || true)
[[ -z $controls ]] || { echo "libzazid_host exports test controls:"; echo "$controls"; exit 1; }
grep -q '^zazid::host::Database::Open(' <<<"$exports" || { echo "no Database::Open exported"; exit 1; }

cmake -S "$source/tests/tools/consumer" -B "$scratch/consumer" -G Ninja \
      -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
LD_LIBRARY_PATH=$prefix/$libdir "$scratch/consumer/consumer" | grep -q "filter 1209 at $prefix/$libdir/libzazid_ori.so"
# The reader finds libzazid_host through the RUNPATH the package gives it,
# and the filter beside it with nothing in the environment naming it.
expected=$(/usr/bin/python3 -c '
import csv, sys
rows = list(csv.reader(open(sys.argv[1], encoding="utf-8")))
print(",".join(rows[0]))
for row in rows[1:]: print(row[0])' "$source/samples/contacts.csv")
env -u LD_LIBRARY_PATH -u ZAZID_FILTER "$scratch/consumer/reader" "$source/samples/contacts.rfx" |
    diff - <(echo "$expected") || { echo "the C++ API read contacts.rfx differently"; exit 1; }
echo "install layout ok"
