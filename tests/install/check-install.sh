#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that every file a lab needs is there
# and that the installed program works outside the build tree; where dpkg-deb is present,
# also builds the Debian package and checks its files and dependencies.
# Usage: check-install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
    bin/boundary-lab
    bin/boundary-lab-make-stimuli
    share/applications/boundary-lab.desktop
    share/icons/hicolor/16x16/apps/boundary-lab.png
    share/icons/hicolor/48x48/apps/boundary-lab.png
    share/icons/hicolor/256x256/apps/boundary-lab.png
    share/icons/hicolor/512x512/apps/boundary-lab.png
    share/icons/hicolor/scalable/apps/boundary-lab.svg
    share/boundary-lab/examples/demo/demo.txt
    share/boundary-lab/examples/demo/demo-replay.txt
    share/boundary-lab/images/w_-8.00.jpg
    share/boundary-lab/images/w_0.00.jpg
    share/boundary-lab/images/w_8,00.jpg
    share/doc/boundary-lab/user-guide.md
    share/doc/boundary-lab/copyright
    share/doc/boundary-lab/changelog.gz
    share/man/man5/boundary-lab-script.5.gz
    share/man/man5/boundary-lab-log.5.gz
)
if command -v help2man >/dev/null; then
    expected+=(share/man/man1/boundary-lab.1.gz share/man/man1/boundary-lab-make-stimuli.1.gz)
fi
missing=0
for file in "${expected[@]}"; do
    if [[ ! -f $prefix/$file ]]; then
        echo "not installed: $file" >&2
        missing=1
    fi
done
pictures=$(find "$prefix/share/boundary-lab/images" -name 'w_*.jpg' | wc -l)
if ((pictures != 642)); then
    echo "installed $pictures stimulus pictures, not 642" >&2
    missing=1
fi
((missing == 0))
# The user guide is for a program that is installed: no build commands, no unshipped pictures.
if grep -nE 'scripts/|\$bin/|!\[' "$prefix/share/doc/boundary-lab/user-guide.md"; then
    echo "the user guide speaks of the build" >&2
    exit 1
fi
# The man pages hold what the programs say and nothing a library warned on the side.
if command -v help2man >/dev/null; then
    for page in "$prefix"/share/man/man1/*.1.gz; do
        if zcat "$page" | grep -qiE 'qstandardpaths|xdg_runtime'; then
            echo "$page holds a Qt warning" >&2
            exit 1
        fi
    done
    zcat "$prefix/share/man/man1/boundary-lab.1.gz" | grep -q 'EXIT STATUS' ||
        { echo "boundary-lab(1) lacks its EXIT STATUS section" >&2; exit 1; }
fi
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/boundary-lab.desktop"
fi

# The installed program, in an experiment folder of its own: its logs go there, its pictures
# come from the installed set.
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
"$prefix/bin/boundary-lab" init "$work/experiment" >/dev/null
"$prefix/bin/boundary-lab" check "$work/experiment/demo.txt" >/dev/null 2>&1
(cd "$work/experiment" && "$prefix/bin/boundary-lab" simulate --out run demo.txt >/dev/null)
test -f "$work/experiment/run/demo-active.txt"
"$prefix/bin/boundary-lab-make-stimuli" --version | grep -q "boundary-lab-make-stimuli"

# The installed demo checked where it is: its replay script is found beside it, and the only
# errors are that its logs would land in the program's own data.
findings=$("$prefix/bin/boundary-lab" check "$prefix/share/boundary-lab/examples/demo/demo.txt" 2>&1 || true)
if grep -v "installed data" <<<"$findings" | grep -q ": error: \|: warning: "; then
    echo "the installed demo does not check clean but for its log folder: $findings" >&2
    exit 1
fi

# The installed demo run where the package put it: the program never writes into its own data,
# and says to use init.
demo=$prefix/share/boundary-lab/examples/demo
status=0
message=$("$prefix/bin/boundary-lab" --start --no-error-window "$demo/demo.txt" 2>&1) || status=$?
if ((status != 1)) || ! grep -q "installed data.*boundary-lab init DIR" <<<"$message" ||
    [[ -e $demo/demo-active.txt ]]; then
    echo "the installed demo, run in place, gave status $status: $message" >&2
    exit 1
fi

if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
    (cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
    package=$(ls "$work"/package/boundary-lab_*.deb)
    listing=$(dpkg-deb -c "$package")
    for file in ./usr/bin/boundary-lab ./usr/share/boundary-lab/images/w_0.00.jpg \
        ./usr/share/applications/boundary-lab.desktop; do
        grep -q " $file\$" <<<"$listing" || { echo "not in the package: $file" >&2; exit 1; }
    done
    depends=$(dpkg-deb -f "$package" Depends)
    grep -q libqt6widgets6 <<<"$depends" || { echo "Depends lacks Qt: $depends" >&2; exit 1; }
    echo "package $(basename "$package"): Depends: $depends"
    # A package a distribution accepts: no lintian error or warning.
    if command -v lintian >/dev/null; then
        report=$(lintian --tag-display-limit 0 "$package" 2>&1 | grep -E '^[EW]: ' || true)
        if [[ -n $report ]]; then
            echo "lintian on $(basename "$package"):" >&2
            echo "$report" >&2
            exit 1
        fi
        echo "lintian: no errors or warnings"
    fi
fi
echo "install: ${#expected[@]} files and $pictures pictures in place; the installed program runs"
