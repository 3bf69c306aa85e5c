#pragma once

// The session bus address the programs under test get when a test gives them no bus of its own:
// one that refuses at once. Without any address, libdbus tries to start a bus for a process with
// a display by forking it and running dbus-launch; a sanitizer's allocator can deadlock in that
// child before it execs, and where dbus-launch is missing the fork gains nothing anyway.
// tests/support/under-xvfb.sh gives the test programs themselves the same address.
inline constexpr char noSessionBus[] = "unix:path=/nonexistent/kolvane-tests-no-session-bus";
