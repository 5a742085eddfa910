#!/bin/sh
# Keeps translations/zoq-hub-control.ts, the template of every text the operator sees, in step
# with the code, and each language's file beside it (zoq-hub-control_<language>.ts: new texts
# are added unfinished, translations of texts that are gone are dropped).
#   tools/translations.sh update   rewrites the template and the language files
#                                  (also: cmake --build build --target translations)
#   tools/translations.sh check    fails when the template is out of date (a test runs it)
set -e
cd "$(dirname "$0")/.."
# The lupdate of the Qt the build uses (ZOQ_QT, 5 unless set), else the other one: both write
# the same template.
if [ "${ZOQ_QT:-5}" = 6 ]; then QT_ORDER="6 5"; else QT_ORDER="5 6"; fi
LUPDATE=""
for v in $QT_ORDER; do
    for candidate in /usr/lib/qt$v/bin/lupdate /usr/lib/x86_64-linux-gnu/qt$v/bin/lupdate; do
        [ -x "$candidate" ] && LUPDATE="$candidate" && break 2
    done
done
if [ -z "$LUPDATE" ]; then
    echo "translations.sh: lupdate not found (Debian package qttools5-dev-tools or qt6-l10n-tools)" >&2
    exit 1
fi
DIRS=""
for d in gui app devicelist views dialogs firmware hub cli; do
    [ -d "$d" ] && DIRS="$DIRS $d"
done
TEMPLATE=translations/zoq-hub-control.ts
run_lupdate() {
    # No line numbers: the template changes only when a text does.
    "$LUPDATE" -silent -locations none -no-obsolete -I . -extensions cpp,h,ui $DIRS -ts "$1"
}
case "$1" in
update)
    run_lupdate "$TEMPLATE"
    for language in translations/zoq-hub-control_*.ts; do
        if [ -e "$language" ]; then run_lupdate "$language"; fi
    done
    ;;
check)
    TMP="$(mktemp -d)"
    trap 'rm -rf "$TMP"' EXIT
    cp "$TEMPLATE" "$TMP/template.ts"
    run_lupdate "$TMP/template.ts"
    if ! cmp -s "$TEMPLATE" "$TMP/template.ts"; then
        echo "translations.sh: $TEMPLATE is out of date; run tools/translations.sh update" >&2
        diff "$TEMPLATE" "$TMP/template.ts" | head -40 >&2
        exit 1
    fi
    ;;
*)
    echo "usage: tools/translations.sh update|check" >&2
    exit 2
    ;;
esac
