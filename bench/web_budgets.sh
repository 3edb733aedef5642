#!/usr/bin/env bash
# The browser version's budgets side by side in one run (bench/web_budgets.py says which):
#   bench/web_budgets.sh [SECONDS]
# Builds the site as ./dev web does (the icons from build/najcas_icon) and measures it in
# Debian's headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
web/build_site.sh build build-web >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 bench/web_budgets.py build-web/site "$work" "${1:-20}"
