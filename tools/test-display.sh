#!/bin/sh
# Starts a window test on the virtual display that CTest handed it (tools/run-tests.sh gives every
# window test one display of a pool, as "displays" in the run's resource file), or on the current
# display when CTest handed it none.
#   tools/test-display.sh program [arguments...]
case "${CTEST_RESOURCE_GROUP_0_DISPLAYS:-}" in
    id:*)
        display="${CTEST_RESOURCE_GROUP_0_DISPLAYS#id:}"
        DISPLAY=":${display%%,*}"
        export DISPLAY
        ;;
esac
exec "$@"
