#!/bin/sh
# Runs a display test program on a private Xvfb server. Listing the tests needs
# no display; without xvfb-run the program runs as it is and its tests skip
# when no display can be opened.
program="$1"
shift
case " $* " in
  *" --gtest_list_tests "*) exec "$program" "$@" ;;
esac
if command -v xvfb-run >/dev/null 2>&1; then
  # Each test alone on its screen, without a window manager or accessibility
  # bus that could answer late. GDK reads the button presses the tests send
  # (plain X events) only with core device events.
  export GDK_BACKEND=x11 GDK_CORE_DEVICE_EVENTS=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$@"
fi
echo "run_on_display: xvfb-run is missing; running without a private display" >&2
exec "$program" "$@"
