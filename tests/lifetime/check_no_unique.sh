#!/usr/bin/env bash
# Fails when a shared library has symbols of STB_GNU_UNIQUE binding: the loader
# never unloads such an object, so dlclose would not run its unload order.
set -euo pipefail
lib=$1
unique=$(readelf -W --syms "$lib" | awk '$5 == "UNIQUE"' || true)
if [[ -n "$unique" ]]; then
  echo "symbols of STB_GNU_UNIQUE binding in $lib:"
  echo "$unique"
  exit 1
fi
echo "no STB_GNU_UNIQUE symbols in $(basename "$lib")"
