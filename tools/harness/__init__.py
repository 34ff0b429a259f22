"""The end-to-end tests' harness, one job per module:

    program          which file the tests drive, and whether it runs natively or in Wine
    places           the run's own HOME and TMPDIR, D-Bus and Wine's menus switched off
    processes        children that die with us, ending processes, what is open at exit
    waiting          polling for a condition
    displays         display numbers (GLIMMERKIN_DISPLAYS) and starting an X server on one
    servers          an X server of our own (Xvfb, or Xorg with two monitors) and what is on it
    window_managers  a window manager or Weston on that server, and its workspaces
    wine             Wine prefixes: one per user, cloned for each server
    pointer          the pointer through XTest
    screenshots      the screen's pixels
    face             where the face's parts are, and its pupils found in a picture
    mounts           read-only folders for root
    sessions         copies of the program started on a server, and their windows

Every test runs in places of its own: servers and sessions import places, which sets them up."""
