#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every tracked source, build, script and manual page file names its licence
# in an SPDX line near its top.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=0
while IFS= read -r -d '' file; do
    head -n 3 "$file" | grep -q 'SPDX-License-Identifier: ' ||
        { echo "licence: $file has no SPDX-License-Identifier line" >&2; missing=1; }
done < <(git ls-files -z '*.cpp' '*.h' '*.in' '*.cmake' '*.sh' '*.py' '*.1' '*CMakeLists.txt' .ci/run)
[ "$missing" -eq 0 ] && echo "licence: every source file has its SPDX line"
