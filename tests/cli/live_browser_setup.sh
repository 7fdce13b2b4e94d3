#!/usr/bin/env bash
# Installs the browser tests' driver, puppeteer-core, from the npm registry
# into DIR/node_modules (nothing else: no browser download, no package
# file). Kept once there.
#   tests/cli/live_browser_setup.sh DIR
# Exit 0 ready, 1 the install failed, 77 no npm here.
set -u
dir=$1
version=24.8.2  # runs on Node.js 18 and later
[ -f "$dir/node_modules/puppeteer-core/package.json" ] &&
  grep -q "\"version\": \"$version\"" "$dir/node_modules/puppeteer-core/package.json" && exit 0
command -v npm >/dev/null 2>&1 || { echo "skipped: no npm here"; exit 77; }
mkdir -p "$dir"
npm install --no-save --no-audit --no-fund --no-package-lock --prefix "$dir" "puppeteer-core@$version" || exit 1
echo "puppeteer-core $version in $dir/node_modules"
