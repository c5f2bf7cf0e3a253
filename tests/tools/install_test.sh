#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks the installed layout the
# way its users meet it: rfxdump runs and finds its filter, pkg-config gives
# the flags, and a project of its own finds the package with find_package.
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
                 "$libdir/pkgconfig/zazid.pc" "$libdir/cmake/zazid/zazidConfig.cmake"; do
    [[ -e $prefix/$installed ]] || { echo "not installed: $installed"; exit 1; }
done

# rfxdump from the installed tree, with no help from the environment.
version=$(env -u ZAZID_FILTER -u LD_LIBRARY_PATH "$prefix/bin/rfxdump" --version)
grep -q "filter $prefix/$libdir/libzazid_ori.so" <<<"$version" ||
    { echo "rfxdump did not find the installed filter: $version"; exit 1; }
grep -q "ZAN_VER=" <<<"$version" || { echo "no version marker: $version"; exit 1; }
env -u ZAZID_FILTER "$prefix/bin/rfxdump" "$source/samples/contacts.rfx" |
    cmp - "$source/samples/contacts.csv"

flags=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --cflags --libs zazid | xargs)
[[ $flags == "-I$prefix/include -L$prefix/$libdir -lzazid_ori" ]] ||
    { echo "pkg-config gave: $flags"; exit 1; }
filter=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --variable=filter zazid)
[[ $filter == "$prefix/$libdir/libzazid_ori.so" ]] || { echo "filter variable: $filter"; exit 1; }

cmake -S "$source/tests/tools/consumer" -B "$scratch/consumer" -G Ninja \
      -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
LD_LIBRARY_PATH=$prefix/$libdir "$scratch/consumer/consumer" | grep -q "filter 1209 at $prefix/$libdir/libzazid_ori.so"
echo "install layout ok"
