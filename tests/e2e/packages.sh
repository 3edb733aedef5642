# The Debian packages a test script needs, sourced by tests/run_*.sh: `need_packages NAME PKG...`
# installs those that are missing where that is possible (as root, or through sudo without a
# password), and when they still cannot be had, says the test is skipped and ends the script with
# status 0.
need_packages() {  # name, packages...
    local name=$1
    shift
    local wanted=("$@") absent=() runner=() p
    missing_packages() {
        for p in "${wanted[@]}"; do
            dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
        done
    }
    mapfile -t absent < <(missing_packages)
    [ ${#absent[@]} -eq 0 ] && return 0
    [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1 && runner=(sudo -n)
    if [ "$(id -u)" -eq 0 ] || [ ${#runner[@]} -gt 0 ]; then
        echo "$name: installing ${absent[*]}"
        "${runner[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
            --no-install-recommends "${absent[@]}" >/dev/null 2>&1 || true
    fi
    mapfile -t absent < <(missing_packages)
    if [ ${#absent[@]} -gt 0 ]; then
        echo "$name: skipped: ${absent[*]} could not be installed (./dev test installs them)"
        exit 0
    fi
}
