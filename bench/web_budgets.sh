#!/usr/bin/env bash
# The browser version's budgets side by side in one run, in Chromium, Firefox ESR and WebKit where
# they are installed (bench/web_budgets.py says which figures and how):
#   bench/web_budgets.sh [SECONDS] [ENGINES]
# Builds the site as ./dev web does (the icons from build/najcas_icon), starts a PulseAudio null
# sink for the browsers' sound and measures.
set -euo pipefail
cd "$(dirname "$0")/.."
web/build_site.sh build build-web >/dev/null
work=$(mktemp -d)
. tests/web/null_sink.sh
trap 'stop_null_sink; rm -rf "$work"' EXIT
start_null_sink "$work"
/usr/bin/python3 bench/web_budgets.py build-web/site "$work" "${1:-10}" "${2:-chromium,firefox,webkit}"
