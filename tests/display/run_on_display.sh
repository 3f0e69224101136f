#!/bin/sh
# Runs a display test program on a private Xvfb server. Listing the tests needs
# no display; without xvfb-run the program runs as it is and its tests skip
# when no display can be opened. With VUV_TEST_WINDOW_MANAGER set (openbox),
# that window manager runs on the server first, as on a desktop.
program="$1"
shift
case " $* " in
  *" --gtest_list_tests "*) exec "$program" "$@" ;;
esac
if command -v xvfb-run >/dev/null 2>&1; then
  # Each test alone on its screen, without an accessibility bus that could
  # answer late; input comes through the X server as a person's does.
  export GDK_BACKEND=x11
  if [ -n "$VUV_TEST_WINDOW_MANAGER" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
      "$VUV_TEST_WINDOW_MANAGER" >/dev/null 2>&1 &
      manager=$!
      # Until it says it manages the screen (at most 10 s).
      tries=0
      until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ]; then echo "run_on_display: $VUV_TEST_WINDOW_MANAGER did not start" >&2; break; fi
        sleep 0.1
      done
      "$@"
      status=$?
      kill $manager 2>/dev/null
      exit $status' run_on_display "$program" "$@"
  fi
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$@"
fi
echo "run_on_display: xvfb-run is missing; running without a private display" >&2
exec "$program" "$@"
