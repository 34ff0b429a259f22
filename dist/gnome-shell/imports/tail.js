
function init() {
    return new PointerGiver();
}
