// KWin script of Glimmerkin's: tells the program where the pointer is, in KWin's logical
// coordinates with the monitor it is on, at most once per 70 ms; the last position of a movement
// always goes. The program loads it at start and unloads it at the end.
const service = "net.tarvell.Glimmerkin";
const path = "/net/tarvell/Glimmerkin";
const iface = "net.tarvell.Glimmerkin.Pointer";
const interval = 70;
let sent = 0;
const later = new QTimer();
later.singleShot = true;

// The monitor under the pointer: x, y, width and height; none where this KWin cannot say.
function monitorAt(pos) {
    try {
        const area = workspace.clientArea(KWin.ScreenArea, pos, workspace.currentDesktop);
        if (area && area.width > 0 && area.height > 0)
            return [area.x, area.y, area.width, area.height];
    } catch (e) {
    }
    return null;
}

function send() {
    const pos = workspace.cursorPos;
    const x = Math.round(pos.x), y = Math.round(pos.y);
    sent = Date.now();
    const m = monitorAt(pos);
    if (m)
        callDBus(service, path, iface, "Moved", x, y, m[0], m[1], m[2], m[3]);
    else
        callDBus(service, path, iface, "Moved", x, y);
}

function moved() {
    if (later.active)
        return;
    const wait = sent + interval - Date.now();
    if (wait <= 0)
        send();
    else
        later.start(wait);
}

later.timeout.connect(send);
workspace.cursorPosChanged.connect(moved);
send();
