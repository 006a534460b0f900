#!/usr/bin/env bash
# demo.sh BUILD_DIR: loads the module into the demo host and shows its log.
set -euo pipefail
build=$1
exec "$build/tools/demo/zarazod_demo"
